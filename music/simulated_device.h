#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "music/music_services.h"
#include "music/note_timer.h"
#include "music/simulated_music.h"
#include "music/square_synth.h"

namespace dawn {

// A sound device on simulated time as the note timer's source: the host's
// callback (NoteTimer::Render, at the host's buffer size), each buffer
// rendered when the clock reaches its end and heard as it is rendered, with
// no latency. A stop is heard at its own sample, as a recording wants it.
class SimulatedDevice final : public SimulatedEvents {
 public:
  static constexpr int kBufferFrames = 1024;

  // Makes itself `timer`'s source from the clock's time now.
  SimulatedDevice(SimulatedClock& clock, NoteTimer& timer, int sample_rate_hz,
                  int buffer_frames = kBufferFrames);
  ~SimulatedDevice() override;
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  std::int64_t NextEventCounts() override;
  void RunEvent() override;

  // Goes on rendering, the clock with it, until `count` samples are out.
  void RenderUntil(std::int64_t count);
  // Everything rendered, from the stream's sample 0 (the synth's latency in).
  const std::vector<float>& samples() const { return samples_; }

 private:
  SimulatedClock& clock_;
  NoteTimer& timer_;
  const int sample_rate_hz_;
  const int buffer_frames_;
  SquareSynth synth_;
  std::int64_t first_sample_ = 0;  // the stream's sample at the clock's time of UseDevice
  std::vector<float> samples_;
};

// What a show sounds like on a SimulatedDevice: `show` runs on the music
// services of a simulated clock (the host's services, note timer and pause
// code); the device renders on through EndProgram and `after_end_samples` more.
struct DeviceSound {
  std::vector<float> samples;  // sample 0: music tick 0
  std::int64_t end_tick = -1;  // EndProgram's, -1 if the show never got there
};
DeviceSound PlayOnSimulatedDevice(const std::function<void(MusicServices&)>& show,
                                  int sample_rate_hz, std::int64_t after_end_samples);

}  // namespace dawn
