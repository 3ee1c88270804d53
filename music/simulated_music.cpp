/*
 * Moves simulated time on only when something waits: a wait jumps to its deadline, or to the next
 * device event if that is due first, and runs it. PlayMusic and SleepSeconds pass on to the host's
 * code and note the tick at which it returns, and timeline() gathers those ticks with the entry
 * starts.
 */
#include "music/simulated_music.h"

#include <algorithm>
#include <stdexcept>

namespace dawn {

bool SimulatedClock::RunEventUntil(std::int64_t counts) {
  if (events_ == nullptr) return false;
  const std::int64_t due = events_->NextEventCounts();
  if (due == kNever || due > counts) return false;
  now_counts_ = std::max(now_counts_, due);
  events_->RunEvent();
  return true;
}

void SimulatedClock::WaitUntil(std::unique_lock<std::mutex>& lock,
                               std::condition_variable& /*changed*/, std::int64_t deadline_counts) {
  if (events_ != nullptr && events_->NextEventCounts() <= deadline_counts) {
    // The event may need this very lock, so it is let go meanwhile; the early return lets the
    // caller look at its condition again.
    lock.unlock();
    RunEventUntil(deadline_counts);
    lock.lock();
    return;
  }
  if (deadline_counts == kNever) {
    throw std::logic_error("a wait with no deadline under simulated time never ends");
  }
  now_counts_ = std::max(now_counts_, deadline_counts);
}

bool SimulatedClock::WaitForKeyUntil(std::int64_t deadline_counts) {
  std::int64_t end = deadline_counts;
  // At 100, with keys at 100 and 250 and a deadline of 400, end becomes 250 and the result is
  // true.
  for (std::int64_t key : key_counts_) {
    if (key > now_counts_ && key < end) end = key;
  }
  // Each event has to move the next due time on, or this never ends.
  while (RunEventUntil(end)) {
  }
  now_counts_ = std::max(now_counts_, end);
  return end < deadline_counts;
}

SimulatedMusicServices::SimulatedMusicServices(std::function<void()> before_wait)
    : before_wait_(std::move(before_wait)), services_(clock_, timer_, this) {
  timer_.RecordEntryStarts(&entry_starts_);
}

void SimulatedMusicServices::PlayMusic(std::string_view music) {
  services_.PlayMusic(music);
  request_return_ticks_.push_back(now_ticks());
}

void SimulatedMusicServices::SleepSeconds(std::int32_t seconds) {
  services_.SleepSeconds(seconds);
  pause_end_ticks_.push_back(now_ticks());
}

void SimulatedMusicServices::EndProgram() { services_.EndProgram(); }

MusicTimeline SimulatedMusicServices::timeline() {
  return MusicTimeline{request_return_ticks_, entry_starts(), pause_end_ticks_, end_tick_};
}

MusicTimeline SimulateMusic(std::span<const std::string_view> strings) {
  SimulatedMusicServices services;
  for (std::string_view music : strings) services.PlayMusic(music);
  return services.timeline();
}

}  // namespace dawn
