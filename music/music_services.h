#pragma once

#include <cstdint>
#include <string_view>

namespace dawn {

// The music, pause and program-end services as the show's cues call them.
// The host implements them on the audio device and the steady clock; tests
// implement them under simulated time.
class MusicServices {
 public:
  virtual ~MusicServices() = default;
  virtual void PlayMusic(std::string_view music) = 0;
  virtual void SleepSeconds(std::int32_t seconds) = 0;
  virtual void EndProgram() = 0;
};

}  // namespace dawn
