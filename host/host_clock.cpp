/*
 * Show time is steady time less the origin and the sum of finished stops; deadlines are mapped
 * back the same way. Suspend and Resume shift that mapping under the mutex, so a deadline's steady
 * time holds only until the next stop.
 */
#include "host/host_clock.h"

namespace dawn {

using SteadyClock = std::chrono::steady_clock;

HostClock::HostClock(int input_fd) : origin_(SteadyClock::now()), keyboard_(input_fd) {}

// Reads stopped_, so the caller holds mutex_.
ShowTime HostClock::ShowTimeAt(TimePoint time) const {
  return ShowTime(FloorToPitCounts(time - origin_ - stopped_));
}

ShowTime HostClock::Now() {
  std::scoped_lock lock(mutex_);
  return ShowTimeAt(suspended_at_.value_or(SteadyClock::now()));
}

std::optional<HostClock::TimePoint> HostClock::SteadyTimeOf(ShowTime time) {
  std::scoped_lock lock(mutex_);
  if (suspended_at_ || time == kNever) return std::nullopt;
  return origin_ + stopped_ +
         std::chrono::duration_cast<SteadyClock::duration>(ToNanoseconds(time.time_since_epoch()));
}

void HostClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                          ShowTime deadline) {
  // Waits once: a wake may be early or a stop may have moved the deadline, so the caller checks
  // again.
  if (const auto steady = SteadyTimeOf(deadline)) {
    changed.wait_until(lock, *steady);
  } else {
    changed.wait(lock);
  }
}

bool HostClock::WaitForKeyUntil(ShowTime deadline) {
  // A stop ends the keyboard's wait early (Resume wakes it): the deadline
  // then lies later on the steady clock.
  while (Now() < deadline) {
    if (keyboard_.WaitForKeyUntil(SteadyTimeOf(deadline))) return true;
  }
  return false;
}

void HostClock::Suspend() {
  std::scoped_lock lock(mutex_);
  if (!suspended_at_) suspended_at_ = SteadyClock::now();
}

void HostClock::Resume() {
  {
    std::scoped_lock lock(mutex_);
    if (!suspended_at_) return;
    // Stopped at 5 s and resumed at 8 s adds 3 s, so the show goes on from 5 s.
    stopped_ += SteadyClock::now() - *suspended_at_;
    suspended_at_.reset();
  }
  keyboard_.Wake();
}

}  // namespace dawn
