#include "music/note_timer.h"

#include <algorithm>

namespace dawn {

void NoteTimer::CatchUpLocked() { takes_ += source_->CatchUp(queue_, starts_); }

void NoteTimer::HoldWhileFrozenLocked(std::unique_lock<std::mutex>& lock) {
  while (frozen_) changed_.wait(lock);
}

void NoteTimer::WaitLocked(std::unique_lock<std::mutex>& lock) {
  HoldWhileFrozenLocked(lock);
  clock_.WaitUntil(lock, changed_, source_->NextChange(queue_));
  HoldWhileFrozenLocked(lock);
  CatchUpLocked();
}

bool NoteTimer::FullLocked() {
  CatchUpLocked();
  return !stopped_ && queue_.size() + source_->held_places() >= NoteQueue::kCapacity;
}

bool NoteTimer::PlayedOutLocked() {
  CatchUpLocked();
  return stopped_ || (!queue_.playing() && source_->held_places() == 0);
}

void NoteTimer::StartLocked() {
  if (stopped_ || queue_.playing() || queue_.empty()) return;
  const std::int64_t tick = source_->StartTick();
  if (auto taken = queue_.Start(tick)) {
    start_tick_ = MusicTicks(tick);
    if (starts_ != nullptr) starts_->push_back({tick, *taken});
    changed_.notify_all();
  }
}

void NoteTimer::Add(const NoteEntry& entry) {
  std::unique_lock lock(mutex_);
  // A full queue waits until the timer takes the next entry: starting to
  // play takes the first one into sounding, but frees no place of its own.
  while (FullLocked()) {
    StartLocked();
    const std::uint64_t seen = takes_;
    while (!stopped_ && takes_ == seen) WaitLocked(lock);
  }
  HoldWhileFrozenLocked(lock);
  if (!stopped_) queue_.Add(entry);
}

void NoteTimer::Start() {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  StartLocked();
}

void NoteTimer::WaitUntilPlayedOut() {
  std::unique_lock lock(mutex_);
  while (!PlayedOutLocked()) WaitLocked(lock);
}

void NoteTimer::StartAndWaitUntilHeard() {
  std::unique_lock lock(mutex_);
  CatchUpLocked();
  StartLocked();
  if (!start_tick_) return;
  waiting_for_start_ = true;
  while (!stopped_ && OnDeviceLocked()) {
    HoldWhileFrozenLocked(lock);
    const ShowTime heard = device_.HeardAt(device_.rate().SampleOf(*start_tick_));
    if (heard <= clock_.Now()) break;
    clock_.WaitUntil(lock, changed_, heard);
  }
  waiting_for_start_ = false;
  HoldWhileFrozenLocked(lock);
  CatchUpLocked();
}

bool NoteTimer::Full() {
  std::scoped_lock lock(mutex_);
  return FullLocked();
}

bool NoteTimer::Playing() {
  std::scoped_lock lock(mutex_);
  return !PlayedOutLocked();
}

void NoteTimer::StopSound() {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  if (!stopped_) source_->Stop(queue_);
  stopped_ = true;
  changed_.notify_all();
}

void NoteTimer::Restart() {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  if (frozen_) return;
  stopped_ = false;
  start_tick_.reset();
  changed_.notify_all();
}

void NoteTimer::Freeze() {
  {
    std::scoped_lock lock(mutex_);
    frozen_ = true;
  }
  StopSound();
}

void NoteTimer::WaitForeverIfFrozen() {
  std::unique_lock lock(mutex_);
  HoldWhileFrozenLocked(lock);
}

void NoteTimer::Wake() {
  std::scoped_lock lock(mutex_);
  changed_.notify_all();
}

void NoteTimer::UseDevice(SampleRate rate, Samples latency) {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  // The device's stream starts where the clock's count of ticks stands.
  device_.Begin(rate, latency, MusicTicks(clock_source_.StartTick()));
  source_ = &device_;
}

void NoteTimer::UseTimedDevice(SampleRate rate) {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  device_.BeginTimed(rate, MusicTicks(clock_source_.StartTick()));
  source_ = &device_;
}

void NoteTimer::Observe(Samples heard, ShowTime time) {
  std::scoped_lock lock(mutex_);
  // Placed afresh: the waits look again.
  if (device_.Observe(heard, time) && OnDeviceLocked()) changed_.notify_all();
}

void NoteTimer::WaitWhileDevicePaused() {
  std::unique_lock lock(mutex_);
  while (device_.paused() && !stopped_) changed_.wait(lock);
  // Going on: the device's callbacks keep the phase they had before the stop,
  // so the stream goes on exactly the time stopped later.
  while (device_.resuming() && !stopped_ && !device_.paused() &&
         clock_.Now() < device_.resume_at()) {
    clock_.WaitUntil(lock, changed_, device_.resume_at());
  }
}

void NoteTimer::Render(SquareSynth& synth, std::span<float> out) {
  std::unique_lock lock(mutex_);
  // The process is being stopped: the device waits with it, so that the
  // stream goes on after the stop exactly where it was.
  while (device_.paused() && !stopped_) changed_.wait(lock);
  // Lost, the device stays silent: the clock has taken over.
  const int changes = device_.Render(queue_, synth, out, !OnDeviceLocked(), stopped_);
  if (OnDeviceLocked() && (changes > 0 || stopped_ || waiting_for_start_)) changed_.notify_all();
}

void NoteTimer::PauseDevice(bool paused) {
  std::scoped_lock lock(mutex_);
  device_.Pause(paused);
  changed_.notify_all();
}

void NoteTimer::LoseDevice() {
  std::scoped_lock lock(mutex_);
  if (!OnDeviceLocked()) return;
  const DeviceSource::Handover handover = device_.Lose(queue_, lost_takes_);
  takes_ += handover.never_heard;
  clock_source_.ContinueFrom(handover.tick, handover.time, lost_takes_);
  source_ = &clock_source_;
  lost_ = true;
  changed_.notify_all();
}

const NoteQueue& NoteTimer::QueueNow() {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  return queue_;
}

bool NoteTimer::device_lost() {
  std::scoped_lock lock(mutex_);
  return lost_;
}

ShowTime NoteTimer::last_callback() {
  std::scoped_lock lock(mutex_);
  return device_.last_callback();
}

Samples NoteTimer::rendered_samples() {
  std::scoped_lock lock(mutex_);
  return device_.rendered_samples();
}

}  // namespace dawn
