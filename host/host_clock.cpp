/*
 * Converts between steady time and PIT counts, leaving out the time spent suspended. The origin is
 * fixed, while stopped_ grows at each Resume, so a steady deadline holds only until the next stop
 * and waits have to compute it again.
 */
#include "host/host_clock.h"

namespace dawn {

using SteadyClock = std::chrono::steady_clock;

HostClock::HostClock(int input_fd) : origin_(SteadyClock::now()), keyboard_(input_fd) {}

std::int64_t HostClock::CountsAt(TimePoint time) const {
  return DurationToPitCounts(time - origin_ - stopped_);
}

std::int64_t HostClock::NowCounts() {
  std::scoped_lock lock(mutex_);
  // While suspended, the moment of the stop stands in for now, which holds the count still.
  return CountsAt(suspended_at_.value_or(SteadyClock::now()));
}

std::optional<HostClock::TimePoint> HostClock::SteadyTimeOf(std::int64_t counts) {
  std::scoped_lock lock(mutex_);
  if (suspended_at_ || counts == kNever) return std::nullopt;
  // The inverse of CountsAt: after stops of 3 s in total, the same count falls 3 s later on the
  // steady clock.
  return origin_ + stopped_ +
         std::chrono::duration_cast<SteadyClock::duration>(PitCountsToDuration(counts));
}

void HostClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                          std::int64_t deadline_counts) {
  if (const auto deadline = SteadyTimeOf(deadline_counts)) {
    changed.wait_until(lock, *deadline);
  } else {
    changed.wait(lock);
  }
}

bool HostClock::WaitForKeyUntil(std::int64_t deadline_counts) {
  // A stop ends the keyboard's wait early (Resume wakes it): the deadline
  // then lies later on the steady clock.
  while (NowCounts() < deadline_counts) {
    // False may mean a wake and not the deadline, so the loop checks the count again.
    if (keyboard_.WaitForKeyUntil(SteadyTimeOf(deadline_counts))) return true;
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
    stopped_ += SteadyClock::now() - *suspended_at_;
    suspended_at_.reset();
  }
  // Comes after stopped_ is updated, so the woken wait computes the shifted deadline.
  keyboard_.Wake();
}

}  // namespace dawn
