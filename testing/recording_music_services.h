#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "music/music_services.h"
#include "screen/text_screen.h"

namespace dawn::testing {

// The music, pause and program-end services under simulated time: nothing
// plays and nothing waits; every call is recorded with the simulated time it
// came at and a copy of the screen as it stood then.
class RecordingMusicServices : public MusicServices {
 public:
  enum class CallKind : std::uint8_t { kPlayMusic, kSleepSeconds, kEndProgram };

  struct Call {
    CallKind kind = CallKind::kEndProgram;
    std::string_view music;
    std::int32_t seconds = 0;
    std::int64_t clock_ticks = 0;  // 18.2 Hz system clock ticks since the start
    TextScreen screen;
  };

  explicit RecordingMusicServices(const TextScreen& screen) : screen_(screen) {}

  void PlayMusic(std::string_view music) override {
    calls_.push_back(Call{CallKind::kPlayMusic, music, 0, clock_ticks_, screen_});
  }
  void SleepSeconds(std::int32_t seconds) override {
    calls_.push_back(Call{CallKind::kSleepSeconds, {}, seconds, clock_ticks_, screen_});
    clock_ticks_ += 18 * std::int64_t{seconds} + (seconds + 2) / 5;
  }
  void EndProgram() override {
    calls_.push_back(Call{CallKind::kEndProgram, {}, 0, clock_ticks_, screen_});
  }

  const std::vector<Call>& calls() const { return calls_; }

 private:
  const TextScreen& screen_;
  std::int64_t clock_ticks_ = 0;
  std::vector<Call> calls_;
};

}  // namespace dawn::testing
