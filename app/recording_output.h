#pragma once

#include <cstdint>

#include "app/show_output.h"
#include "music/clock.h"

namespace dawn {

// The show as a recording on simulated time: nothing is shown and nothing
// can stop or pause it; what counts is when it ends. The sound comes from the
// note timer's own source (a SimulatedDevice for the WAV).
class SoundRecording final : public ShowOutput {
 public:
  explicit SoundRecording(Clock& clock) : clock_(clock) {}

  void Present(const TextScreen& /*screen*/) override {}
  void StartSound() override {}
  void End(const TextScreen& /*screen*/) override {
    end_tick_ = MusicTickAt(clock_.Now()).count();
  }

  // EndProgram's music tick; 0 for a show that never got there.
  std::int64_t end_tick() const { return end_tick_; }

 private:
  Clock& clock_;
  std::int64_t end_tick_ = 0;
};

}  // namespace dawn
