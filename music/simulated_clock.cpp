/*
 * Simulated time jumps to the next event or deadline instead of passing. WaitUntil runs at most
 * one event per call and leaves the caller to wait again, while WaitForKeyUntil runs every event
 * due up to its end. Both go through RunEventUntil, which sets the clock before the event runs.
 */
#include "music/simulated_clock.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace dawn {
namespace {

// A waiter that comes back this often to a deadline already reached, with
// nothing due meanwhile, would look for ever: what it waits for never comes.
constexpr int kIdleWaitLimit = 1000;

std::string Moment(ShowTime time) {
  char text[64];
  std::snprintf(text, sizeof text, "tick %lld (%.6f s)",
                static_cast<long long>(MusicTickAt(time).count()),
                Seconds(time.time_since_epoch()).count());
  return text;
}

}  // namespace

bool SimulatedClock::RunEventUntil(ShowTime time) {
  if (events_ == nullptr) return false;
  const ShowTime due = events_->NextEventTime();
  if (due == kNever || due > time) return false;
  // An overdue event runs at the present time, so the clock does not go back.
  now_ = std::max(now_, due);
  events_->RunEvent();
  return true;
}

void SimulatedClock::WaitUntil(std::unique_lock<std::mutex>& lock,
                               std::condition_variable& /*changed*/, ShowTime deadline) {
  if (events_ != nullptr && events_->NextEventTime() <= deadline) {
    // Unlocked, so that the event can take the same mutex. The wait may then return before its
    // deadline: the caller must check its condition again.
    lock.unlock();
    RunEventUntil(deadline);
    lock.lock();
    idle_waits_ = 0;
    return;
  }
  if (deadline == kNever) {
    throw std::logic_error("a wait with no deadline under simulated time never ends");
  }
  if (deadline > now_) {
    now_ = deadline;
    idle_waits_ = 0;
  } else if (++idle_waits_ >= kIdleWaitLimit) {
    idle_waits_ = 0;
    throw std::logic_error("simulated time stands still at " + Moment(now_) + ": a wait until " +
                           Moment(deadline) + " came back " + std::to_string(kIdleWaitLimit) +
                           " times with nothing due, so what it waits for never comes");
  }
}

bool SimulatedClock::WaitForKeyUntil(ShowTime deadline) {
  ShowTime end = deadline;
  for (ShowTime key : keys_) {
    // The earliest key strictly between now and the deadline wins: at 2 with deadline 10, keys 4
    // and 7 give 4, and the next call gives 7.
    if (key > now_ && key < end) end = key;
  }
  while (RunEventUntil(end)) {
  }
  now_ = std::max(now_, end);
  return end < deadline;
}

}  // namespace dawn
