#include "music/device_source.h"

#include <algorithm>

#include "music/queue_renderer.h"

namespace dawn {
namespace {

Seconds SecondsOf(ShowTime time) { return Seconds(time.time_since_epoch()); }

// A reading that moves the heard time by more than this wakes the waits to
// look again.
constexpr Seconds kReplaced{0.001};

}  // namespace

void DeviceSource::Begin(SampleRate rate, Samples latency, MusicTicks tick) {
  timed_ = false;
  rate_ = rate;
  latency_ = latency;
  loop_ = DelayLockedLoop(rate);
  rendered_samples_ = rate.SampleOf(tick);
  last_callback_ = clock_.Now();
}

void DeviceSource::BeginTimed(SampleRate rate, MusicTicks tick) {
  Begin(rate, Samples(0), tick);
  timed_ = true;
}

bool DeviceSource::Observe(Samples heard, ShowTime time) {
  const bool was_locked = loop_.locked();
  const Seconds before = was_locked ? loop_.TimeOfSample(heard) : Seconds(0);
  loop_.Observe(heard, SecondsOf(time));
  return !was_locked || std::chrono::abs(loop_.TimeOfSample(heard) - before) > kReplaced;
}

ShowTime DeviceSource::HeardAt(Samples sample) const {
  if (!loop_.locked()) return Clock::kNever;
  return ShowTime(std::chrono::ceil<PitCounts>(HeardTime(sample)));
}

Seconds DeviceSource::HeardTime(Samples sample) const {
  return loop_.TimeOfSample(sample) + static_cast<double>(latency_.count()) * loop_.sample_period();
}

std::uint64_t DeviceSource::CatchUp(NoteQueue& /*queue*/, std::vector<EntryStart>* /*starts*/) {
  std::uint64_t freed = 0;
  if (unheard_.empty() || !loop_.locked()) return freed;
  const Seconds now = SecondsOf(clock_.Now());
  while (!unheard_.empty() && HeardTime(unheard_.front()) <= now) {
    unheard_.PopFront();
    ++freed;
  }
  return freed;
}

ShowTime DeviceSource::NextChange(const NoteQueue& /*queue*/) const {
  return unheard_.empty() ? Clock::kNever : HeardAt(unheard_.front());
}

std::int64_t DeviceSource::HeardTick() const {
  // The music timer acts on whole ticks: the one nearest the sample heard
  // now, so that a request at a tick's time falls on that tick's sample
  // whatever the loop's rounding.
  const Seconds heard_time =
      SecondsOf(clock_.Now()) - static_cast<double>(latency_.count()) * loop_.sample_period();
  const Samples heard = loop_.SampleAtTime(heard_time);
  const MusicTicks after = rate_.TickAtOrAfter(heard);
  return rate_.SampleOf(after) - heard <= heard - rate_.SampleOf(after - MusicTicks(1))
             ? after.count()
             : after.count() - 1;
}

std::int64_t DeviceSource::StartTick() const {
  const std::int64_t rendered = rate_.TickAtOrAfter(rendered_samples_).count();
  // A device that renders ahead of what is heard can change only what it
  // has not rendered yet.
  return loop_.locked() ? std::max(rendered, HeardTick()) : rendered;
}

void DeviceSource::Stop(NoteQueue& queue) {
  const Samples heard_sample =
      loop_.locked() ? rate_.SampleOf(MusicTicks(HeardTick())) : rendered_samples_;
  if (heard_sample <= rendered_samples_) {
    queue.Clear();  // from the next sample rendered
  } else {
    stop_sample_ = heard_sample;
  }
  unheard_.Clear();
}

int DeviceSource::Render(NoteQueue& queue, SquareSynth& synth, std::span<float> out, bool silent,
                         bool stopped) {
  const ShowTime now = clock_.Now();
  const Samples frames(static_cast<std::int64_t>(out.size()));
  last_callback_ = now;
  if (resuming_) {
    resuming_ = false;
    // Later than its phase: the device itself came back late, and its
    // callbacks have a new phase to learn.
    const Seconds late = SecondsOf(now) - loop_.TimeOfSample(rendered_samples_);
    if (loop_.locked() && late > rate_.DurationOf(frames) / 2.0) loop_.Reset();
  }
  if (silent) {
    std::fill(out.begin(), out.end(), 0.0f);
    return 0;
  }
  if (!timed_) loop_.Update(rendered_samples_, frames, SecondsOf(now));
  TakeLog log;
  // A stop within this buffer: the queue sounds up to its sample, then is
  // discarded and the tone fades from there.
  const Samples until_stop =
      stop_sample_ ? std::clamp(*stop_sample_ - rendered_samples_, Samples(0), frames) : frames;
  const auto until_stop_index = static_cast<std::size_t>(until_stop.count());
  int changes = RenderQueue(queue, synth, rendered_samples_, out.first(until_stop_index), &log);
  if (until_stop < frames) {
    queue.Clear();
    stop_sample_.reset();
    changes += RenderQueue(queue, synth, rendered_samples_ + until_stop,
                           out.subspan(until_stop_index));
  }
  for (std::size_t i = 0; i < log.count && !stopped; ++i) {
    if (!unheard_.PushBack(log.samples[i])) break;
  }
  rendered_samples_ += frames;
  return changes;
}

void DeviceSource::Pause(bool paused) {
  const ShowTime now = clock_.Now();
  if (paused && !paused_) {
    // How long until the device's next callback was due.
    resume_phase_ = PitCounts(0);
    if (loop_.locked()) {
      const Seconds due = loop_.TimeOfSample(rendered_samples_) - SecondsOf(now);
      const Seconds period = loop_.sample_period() * static_cast<double>(loop_.frames().count());
      resume_phase_ = std::chrono::duration_cast<PitCounts>(std::clamp(due, Seconds(0), period));
    }
  } else if (!paused && paused_) {
    resume_at_ = now + resume_phase_;
    resuming_ = true;
  }
  paused_ = paused;
  last_callback_ = now;
}

DeviceSource::Handover DeviceSource::Lose(NoteQueue& queue, std::vector<MusicTicks>& held) {
  if (stop_sample_) queue.Clear();
  stop_sample_.reset();
  held.clear();
  Handover handover;
  if (!loop_.locked()) {
    handover.tick = rate_.TickAtOrAfter(rendered_samples_);
    handover.time = last_callback_;
    handover.never_heard = unheard_.size();
    unheard_.Clear();
    return handover;
  }
  handover.tick = MusicTicks(HeardTick());
  handover.time = clock_.Now();
  while (!unheard_.empty()) held.push_back(rate_.TickAtOrAfter(unheard_.PopFront()));
  return handover;
}

}  // namespace dawn
