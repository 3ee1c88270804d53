#include "music/note_timer.h"

#include <algorithm>
#include <cmath>

#include "music/queue_renderer.h"

namespace dawn {
namespace {

double SecondsOfCounts(std::int64_t counts) {
  return static_cast<double>(counts) / static_cast<double>(kPitHz);
}

}  // namespace

void NoteTimer::Taken(std::int64_t tick, const NoteEntry& entry) {
  if (starts_ != nullptr) starts_->push_back({tick, entry});
}

void NoteTimer::TakeDueEntriesLocked() {
  if (source_ != Source::kClock || !queue_.playing()) return;
  const std::int64_t now = clock_.NowCounts();
  while (queue_.playing() && CountsOfTick(queue_.end_tick()) <= now) {
    const std::int64_t tick = queue_.end_tick();
    if (auto taken = queue_.TakeNext()) {
      Taken(tick, *taken);
      ++takes_;
    }
  }
}

double NoteTimer::HeardSecondsLocked(std::int64_t sample) const {
  return loop_.TimeOfSample(sample) +
         static_cast<double>(latency_samples_) * loop_.seconds_per_sample();
}

void NoteTimer::ForgetHeardTakesLocked() {
  if (unheard_.empty() || !loop_.locked()) return;
  const double now_s = SecondsOfCounts(clock_.NowCounts());
  while (!unheard_.empty() && HeardSecondsLocked(unheard_.front()) <= now_s) {
    unheard_.PopFront();
    ++takes_;
  }
}

void NoteTimer::CatchUpLocked() {
  TakeDueEntriesLocked();
  ForgetHeardTakesLocked();
}

std::int64_t NoteTimer::NextHeardTakeCountsLocked() const {
  if (unheard_.empty() || !loop_.locked()) return Clock::kNever;
  const double heard_s = HeardSecondsLocked(unheard_.front());
  return static_cast<std::int64_t>(std::ceil(heard_s * static_cast<double>(kPitHz)));
}

void NoteTimer::HoldWhileFrozenLocked(std::unique_lock<std::mutex>& lock) {
  while (frozen_) changed_.wait(lock);
}

void NoteTimer::WaitLocked(std::unique_lock<std::mutex>& lock) {
  HoldWhileFrozenLocked(lock);
  std::int64_t deadline = Clock::kNever;
  if (source_ == Source::kClock) {
    if (queue_.playing()) deadline = CountsOfTick(queue_.end_tick());
  } else {
    deadline = NextHeardTakeCountsLocked();
  }
  clock_.WaitUntil(lock, changed_, deadline);
  HoldWhileFrozenLocked(lock);
  CatchUpLocked();
}

bool NoteTimer::FullLocked() {
  CatchUpLocked();
  return !stopped_ && queue_.size() + unheard_.size() >= NoteQueue::kCapacity;
}

bool NoteTimer::PlayedOutLocked() {
  CatchUpLocked();
  return stopped_ || (!queue_.playing() && unheard_.empty());
}

void NoteTimer::StartLocked() {
  if (stopped_ || queue_.playing() || queue_.empty()) return;
  const std::int64_t tick = source_ == Source::kClock
                                ? MusicTickAtOrAfter(clock_.NowCounts() - origin_counts_)
                                : FirstPlayableTickLocked();
  if (auto taken = queue_.Start(tick)) {
    Taken(tick, *taken);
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

bool NoteTimer::Full() {
  std::scoped_lock lock(mutex_);
  return FullLocked();
}

bool NoteTimer::Playing() {
  std::scoped_lock lock(mutex_);
  return !PlayedOutLocked();
}

std::int64_t NoteTimer::FirstPlayableTickLocked() const {
  const std::int64_t rendered = TickAtOrAfterSample(rendered_samples_, sample_rate_hz_);
  if (!loop_.locked()) return rendered;
  // The music timer acts on whole ticks: the one nearest the sample heard
  // now, so that a request at a tick's time falls on that tick's sample
  // whatever the loop's rounding.
  const double heard_s = SecondsOfCounts(clock_.NowCounts()) -
                         static_cast<double>(latency_samples_) * loop_.seconds_per_sample();
  const std::int64_t heard = loop_.SampleAtTime(heard_s);
  const std::int64_t after = TickAtOrAfterSample(heard, sample_rate_hz_);
  const std::int64_t nearest = SampleOfTick(after, sample_rate_hz_) - heard <=
                                       heard - SampleOfTick(after - 1, sample_rate_hz_)
                                   ? after
                                   : after - 1;
  // A device that renders ahead of what is heard can change only what it
  // has not rendered yet.
  return std::max(rendered, nearest);
}

void NoteTimer::StopSound() {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  if (!stopped_ && source_ == Source::kDevice) {
    stop_sample_ = SampleOfTick(FirstPlayableTickLocked(), sample_rate_hz_);
  }
  stopped_ = true;
  if (stop_sample_ <= rendered_samples_) {
    queue_.Clear();
    stop_sample_ = -1;
  }
  unheard_.Clear();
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

void NoteTimer::UseDevice(int sample_rate_hz, std::int64_t latency_samples) {
  std::scoped_lock lock(mutex_);
  CatchUpLocked();
  // The device's stream starts where the clock's count of ticks stands.
  source_ = Source::kDevice;
  sample_rate_hz_ = sample_rate_hz;
  latency_samples_ = latency_samples;
  loop_ = DelayLockedLoop(sample_rate_hz);
  const std::int64_t tick = MusicTickAtOrAfter(clock_.NowCounts() - origin_counts_);
  rendered_samples_ = SampleOfTick(tick, sample_rate_hz);
  last_callback_counts_ = clock_.NowCounts();
}

void NoteTimer::WaitWhileDevicePaused() {
  std::unique_lock lock(mutex_);
  while (device_paused_ && !stopped_) changed_.wait(lock);
  // Going on: the device's callbacks keep the phase they had before the stop,
  // so the stream goes on exactly the time stopped later.
  while (resuming_ && !stopped_ && !device_paused_ && clock_.NowCounts() < resume_at_counts_) {
    clock_.WaitUntil(lock, changed_, resume_at_counts_);
  }
}

void NoteTimer::Render(SquareSynth& synth, std::span<float> out) {
  std::unique_lock lock(mutex_);
  // The process is being stopped: the device waits with it, so that the
  // stream goes on after the stop exactly where it was.
  while (device_paused_ && !stopped_) changed_.wait(lock);
  const std::int64_t now = clock_.NowCounts();
  last_callback_counts_ = now;
  if (resuming_) {
    resuming_ = false;
    // Later than its phase: the device itself came back late, and its
    // callbacks have a new phase to learn.
    const double late_s = SecondsOfCounts(now) - loop_.TimeOfSample(rendered_samples_);
    if (loop_.locked() && late_s > 0.5 * static_cast<double>(out.size()) / sample_rate_hz_) {
      loop_.Reset();
    }
  }
  if (source_ != Source::kDevice) {
    std::fill(out.begin(), out.end(), 0.0f);  // lost: the clock has taken over
    return;
  }
  loop_.Update(rendered_samples_, static_cast<std::int64_t>(out.size()), SecondsOfCounts(now));
  TakeLog log;
  // A stop within this buffer: the queue sounds up to its sample, then is
  // discarded and the tone fades from there.
  const std::size_t until_stop =
      stop_sample_ < 0
          ? out.size()
          : static_cast<std::size_t>(std::clamp<std::int64_t>(
                stop_sample_ - rendered_samples_, 0, static_cast<std::int64_t>(out.size())));
  int changes = RenderQueue(queue_, synth, rendered_samples_, out.first(until_stop), &log);
  if (until_stop < out.size()) {
    queue_.Clear();
    stop_sample_ = -1;
    changes += RenderQueue(queue_, synth, rendered_samples_ + static_cast<std::int64_t>(until_stop),
                           out.subspan(until_stop));
  }
  for (std::size_t i = 0; i < log.count && !stopped_; ++i) {
    if (!unheard_.PushBack(log.samples[i])) break;
  }
  rendered_samples_ += static_cast<std::int64_t>(out.size());
  if (changes > 0 || stopped_) changed_.notify_all();
}

void NoteTimer::PauseDevice(bool paused) {
  std::scoped_lock lock(mutex_);
  const std::int64_t now = clock_.NowCounts();
  if (paused && !device_paused_) {
    // How long until the device's next callback was due.
    resume_phase_counts_ = 0;
    if (loop_.locked()) {
      const double due_s = loop_.TimeOfSample(rendered_samples_) - SecondsOfCounts(now);
      const double period_s = loop_.seconds_per_sample() * static_cast<double>(loop_.frames());
      resume_phase_counts_ =
          static_cast<std::int64_t>(std::clamp(due_s, 0.0, period_s) * static_cast<double>(kPitHz));
    }
  } else if (!paused && device_paused_) {
    resume_at_counts_ = now + resume_phase_counts_;
    resuming_ = true;
  }
  device_paused_ = paused;
  last_callback_counts_ = now;
  changed_.notify_all();
}

void NoteTimer::LoseDevice() {
  std::scoped_lock lock(mutex_);
  if (source_ != Source::kDevice) return;
  // The clock carries on the device's count: the tick the device had reached
  // falls at the time of its last callback.
  const std::int64_t tick = TickAtOrAfterSample(rendered_samples_, sample_rate_hz_);
  origin_counts_ = last_callback_counts_ - tick * kPitCountsPerMusicTick;
  source_ = Source::kClock;
  lost_ = true;
  if (stop_sample_ >= 0) queue_.Clear();
  stop_sample_ = -1;
  takes_ += unheard_.size();  // those will never be heard now
  unheard_.Clear();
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

std::int64_t NoteTimer::last_callback_counts() {
  std::scoped_lock lock(mutex_);
  return last_callback_counts_;
}

std::int64_t NoteTimer::rendered_samples() {
  std::scoped_lock lock(mutex_);
  return rendered_samples_;
}

}  // namespace dawn
