#include "music/device_source.h"

#include <algorithm>
#include <cmath>

#include "music/queue_renderer.h"

namespace dawn {
namespace {

double SecondsOfCounts(std::int64_t counts) {
  return static_cast<double>(counts) / static_cast<double>(kPitHz);
}

}  // namespace

void DeviceSource::Begin(int sample_rate_hz, std::int64_t latency_samples, std::int64_t tick) {
  sample_rate_hz_ = sample_rate_hz;
  latency_samples_ = latency_samples;
  loop_ = DelayLockedLoop(sample_rate_hz);
  rendered_samples_ = SampleOfTick(tick, sample_rate_hz);
  last_callback_counts_ = clock_.NowCounts();
}

double DeviceSource::HeardSeconds(std::int64_t sample) const {
  return loop_.TimeOfSample(sample) +
         static_cast<double>(latency_samples_) * loop_.seconds_per_sample();
}

std::uint64_t DeviceSource::CatchUp(NoteQueue& /*queue*/, std::vector<EntryStart>* /*starts*/) {
  std::uint64_t freed = 0;
  if (unheard_.empty() || !loop_.locked()) return freed;
  const double now_s = SecondsOfCounts(clock_.NowCounts());
  while (!unheard_.empty() && HeardSeconds(unheard_.front()) <= now_s) {
    unheard_.PopFront();
    ++freed;
  }
  return freed;
}

std::int64_t DeviceSource::NextChangeCounts(const NoteQueue& /*queue*/) const {
  if (unheard_.empty() || !loop_.locked()) return Clock::kNever;
  const double heard_s = HeardSeconds(unheard_.front());
  return static_cast<std::int64_t>(std::ceil(heard_s * static_cast<double>(kPitHz)));
}

std::int64_t DeviceSource::HeardTick() const {
  // The music timer acts on whole ticks: the one nearest the sample heard
  // now, so that a request at a tick's time falls on that tick's sample
  // whatever the loop's rounding.
  const double heard_s = SecondsOfCounts(clock_.NowCounts()) -
                         static_cast<double>(latency_samples_) * loop_.seconds_per_sample();
  const std::int64_t heard = loop_.SampleAtTime(heard_s);
  const std::int64_t after = TickAtOrAfterSample(heard, sample_rate_hz_);
  return SampleOfTick(after, sample_rate_hz_) - heard <=
                 heard - SampleOfTick(after - 1, sample_rate_hz_)
             ? after
             : after - 1;
}

std::int64_t DeviceSource::StartTick() const {
  const std::int64_t rendered = TickAtOrAfterSample(rendered_samples_, sample_rate_hz_);
  // A device that renders ahead of what is heard can change only what it
  // has not rendered yet.
  return loop_.locked() ? std::max(rendered, HeardTick()) : rendered;
}

void DeviceSource::Stop(NoteQueue& queue) {
  const std::int64_t heard_sample =
      loop_.locked() ? SampleOfTick(HeardTick(), sample_rate_hz_) : rendered_samples_;
  if (heard_sample <= rendered_samples_) {
    queue.Clear();  // from the next sample rendered
  } else {
    stop_sample_ = heard_sample;
  }
  unheard_.Clear();
}

int DeviceSource::Render(NoteQueue& queue, SquareSynth& synth, std::span<float> out, bool silent,
                         bool stopped) {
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
  if (silent) {
    std::fill(out.begin(), out.end(), 0.0f);
    return 0;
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
  int changes = RenderQueue(queue, synth, rendered_samples_, out.first(until_stop), &log);
  if (until_stop < out.size()) {
    queue.Clear();
    stop_sample_ = -1;
    changes += RenderQueue(queue, synth, rendered_samples_ + static_cast<std::int64_t>(until_stop),
                           out.subspan(until_stop));
  }
  for (std::size_t i = 0; i < log.count && !stopped; ++i) {
    if (!unheard_.PushBack(log.samples[i])) break;
  }
  rendered_samples_ += static_cast<std::int64_t>(out.size());
  return changes;
}

void DeviceSource::Pause(bool paused) {
  const std::int64_t now = clock_.NowCounts();
  if (paused && !paused_) {
    // How long until the device's next callback was due.
    resume_phase_counts_ = 0;
    if (loop_.locked()) {
      const double due_s = loop_.TimeOfSample(rendered_samples_) - SecondsOfCounts(now);
      const double period_s = loop_.seconds_per_sample() * static_cast<double>(loop_.frames());
      resume_phase_counts_ =
          static_cast<std::int64_t>(std::clamp(due_s, 0.0, period_s) * static_cast<double>(kPitHz));
    }
  } else if (!paused && paused_) {
    resume_at_counts_ = now + resume_phase_counts_;
    resuming_ = true;
  }
  paused_ = paused;
  last_callback_counts_ = now;
}

std::uint64_t DeviceSource::Lose(NoteQueue& queue, std::int64_t& tick) {
  tick = TickAtOrAfterSample(rendered_samples_, sample_rate_hz_);
  if (stop_sample_ >= 0) queue.Clear();
  stop_sample_ = -1;
  const std::uint64_t never_heard = unheard_.size();
  unheard_.Clear();
  return never_heard;
}

}  // namespace dawn
