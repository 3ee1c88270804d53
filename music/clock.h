#pragma once

#include <condition_variable>
#include <mutex>

#include "music/time_units.h"

namespace dawn {

// The show's time line: what the note timer and the pauses wait on. Time
// advances only while the show runs: on the host the steady clock less the
// time spent stopped (Ctrl-Z), in tests a count that moves only when the show
// waits.
class Clock {
 public:
  static constexpr ShowTime kNever = ShowTime::max();

  virtual ~Clock() = default;
  virtual ShowTime Now() = 0;
  // Called with `lock` held, which it may release while waiting: waits until
  // `deadline` (kNever: no deadline) or until `changed` is signalled.
  // It may return early; callers look again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         ShowTime deadline) = 0;
  // A pause: waits until `deadline`, or until a key is pressed after the call
  // began. True when a key ended it.
  virtual bool WaitForKeyUntil(ShowTime deadline) = 0;
};

}  // namespace dawn
