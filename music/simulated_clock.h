#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "music/clock.h"
#include "music/time_units.h"

namespace dawn {

// What happens on simulated time by itself, whoever waits: a sound device's
// callbacks.
class SimulatedEvents {
 public:
  virtual ~SimulatedEvents() = default;
  // When the next one is due (Clock::kNever: none).
  virtual ShowTime NextEventTime() = 0;
  // Runs it; the clock stands at its time. Takes no lock a waiter holds.
  virtual void RunEvent() = 0;
};

// Simulated time: a count of PIT counts from 0 that advances only while the
// show waits. A whole show runs in milliseconds and gives the same timeline
// every time. One thread only.
class SimulatedClock final : public Clock {
 public:
  // Not owned; nullptr: none. A wait that reaches an event's time runs it
  // (a wait on the caller's condition returns after it, to be looked at again).
  void SetEvents(SimulatedEvents* events) { events_ = events; }

  ShowTime Now() override { return now_; }
  // Jumps to the deadline. Waiting with none would wait for ever, and so
  // would coming back again and again to a deadline already passed with
  // nothing due: both throw std::logic_error, saying where time stood.
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 ShowTime deadline) override;
  bool WaitForKeyUntil(ShowTime deadline) override;

  // A key pressed at `time` ends the pause running then (keys at or before
  // a pause's start are already waiting and do not end it).
  void PressKeyAt(ShowTime time) { keys_.push_back(time); }

 private:
  // Runs the first event due at or before `time`, if any.
  bool RunEventUntil(ShowTime time);

  ShowTime now_{};
  int idle_waits_ = 0;  // in a row, at a deadline already passed
  std::vector<ShowTime> keys_;
  SimulatedEvents* events_ = nullptr;
};

}  // namespace dawn
