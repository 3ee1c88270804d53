/*
 * Hands entries from the thread that adds them to a timer thread through one queue under mutex_.
 * Add blocks while the queue is full, the timer takes entries as they end, and changed_ wakes
 * whichever side is waiting. Once StopQueue has set stopped_, further entries are dropped and
 * waits end.
 */
#include "music/queued_tone_output.h"

namespace dawn {

void QueuedToneOutput::Add(const NoteEntry& entry) {
  std::unique_lock lock(mutex_);
  while (!stopped_ && queue_.full()) {
    // With playing off the timer takes nothing, so waiting on a full queue without starting it
    // could last forever.
    if (queue_.Start(NowTickLocked())) changed_.notify_all();
    changed_.wait(lock);
  }
  if (!stopped_) queue_.Add(entry);
}

void QueuedToneOutput::Start() {
  std::scoped_lock lock(mutex_);
  if (!stopped_ && queue_.Start(NowTickLocked())) changed_.notify_all();
}

void QueuedToneOutput::WaitUntilPlayedOut() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || !queue_.playing(); });
}

bool QueuedToneOutput::Full() {
  std::scoped_lock lock(mutex_);
  return !stopped_ && queue_.full();
}

bool QueuedToneOutput::Playing() {
  std::scoped_lock lock(mutex_);
  return queue_.playing();
}

bool QueuedToneOutput::StopQueue() {
  std::scoped_lock lock(mutex_);
  if (stopped_) return false;
  stopped_ = true;
  queue_.Clear();
  changed_.notify_all();
  return true;
}

void QueuedToneOutput::RunSteadyTimer(const SteadyPitClock& clock) {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (!queue_.playing()) {
      changed_.wait(lock);
      continue;
    }
    const std::int64_t end_tick = queue_.end_tick();
    const auto deadline = clock.TimeOf(end_tick * kPitCountsPerMusicTick);
    changed_.wait_until(lock, deadline);
    // The wait releases the lock, so the queue may have changed meanwhile; a different end tick
    // needs a new deadline.
    if (stopped_ || !queue_.playing() || queue_.end_tick() != end_tick) continue;
    // A notification can end the wait early; taking then would cut the sounding entry short.
    if (std::chrono::steady_clock::now() < deadline) continue;
    queue_.TakeNext();
    changed_.notify_all();
  }
}

}  // namespace dawn
