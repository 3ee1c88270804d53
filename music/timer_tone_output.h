#pragma once

#include <mutex>
#include <thread>

#include "music/clock.h"
#include "music/queued_tone_output.h"

namespace dawn {

// No sound, the same pacing: a thread empties the queue on the steady clock,
// each entry ending at its absolute deadline, so no delay accumulates.
class TimerToneOutput final : public QueuedToneOutput {
 public:
  TimerToneOutput();
  ~TimerToneOutput() override;
  TimerToneOutput(const TimerToneOutput&) = delete;
  TimerToneOutput& operator=(const TimerToneOutput&) = delete;

  void StopSound() override;

 private:
  std::int64_t NowTickLocked() override;

  SteadyPitClock clock_;
  std::mutex stop_mutex_;  // held through a whole StopSound, so a second caller waits for the join
  std::thread thread_;
};

}  // namespace dawn
