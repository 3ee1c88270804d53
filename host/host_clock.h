#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "host/keyboard.h"
#include "music/clock.h"

namespace dawn {

// The show's time line on the host: the steady clock, in PIT counts from
// construction (the 18.2 Hz grid's tick 0), less the time the process spent
// stopped. Pauses wait on the terminal's keyboard. Thread-safe.
class HostClock final : public Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // `input_fd`: the keyboard (not owned; not a terminal: no key ever counts).
  explicit HostClock(int input_fd);

  ShowTime Now() override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 ShowTime deadline) override;
  bool WaitForKeyUntil(ShowTime deadline) override;

  // Time stands still from Suspend (the process is about to stop) and goes on
  // at Resume from where it stood. Resume wakes a pause in progress; the
  // caller wakes whatever else waits on this clock.
  void Suspend();
  void Resume();
  // A key pressed in a window: ends the pause in progress. Thread-safe.
  void PressKey() { keyboard_.PressKey(); }

 private:
  // The steady time of `time` now; nullopt while suspended or for kNever.
  std::optional<TimePoint> SteadyTimeOf(ShowTime time);
  ShowTime ShowTimeAt(TimePoint time) const;

  const TimePoint origin_;
  std::mutex mutex_;  // guards the two below
  std::chrono::steady_clock::duration stopped_{0};
  std::optional<TimePoint> suspended_at_;
  Keyboard keyboard_;
};

}  // namespace dawn
