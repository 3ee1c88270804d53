/*
 * Keeps a straight line from t0_ at first_sample_ to t1_ one buffer later, which both conversions
 * read. Update bends it towards regular callbacks with fixed gains, Observe towards readings at
 * uneven distances with gains worked out each time. Where the line cannot be continued, Anchor
 * lays it exactly through the new reading.
 */
#include "music/delay_locked_loop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dawn {
namespace {

// Farther off than this, a reading is a new phase rather than jitter.
constexpr Seconds kJump{0.004};
// A stream's readings are counted in steps of 10 ms of samples.
constexpr std::chrono::milliseconds kReadingStep{10};

}  // namespace

DelayLockedLoop::DelayLockedLoop(SampleRate rate, double bandwidth_hz)
    : rate_(rate), bandwidth_hz_(bandwidth_hz) {}

void DelayLockedLoop::Update(Samples first_sample, Samples frames, Seconds time) {
  if (frames <= Samples(0)) return;
  const double time_s = time.count();
  if (!locked_ || frames != frames_ || first_sample != first_sample_ + frames_) {
    Anchor(first_sample, frames, time_s);
    // The gains depend on the buffer's duration: 480 frames at 48 kHz and 0.5 Hz give omega
    // 0.0314, b_ 0.044 and c_ 0.00099.
    const double omega = 2.0 * std::numbers::pi * bandwidth_hz_ * rate_.DurationOf(frames).count();
    b_ = std::numbers::sqrt2 * omega;
    c_ = omega * omega;
    return;
  }
  const double error = time_s - t1_;
  first_sample_ = first_sample;
  t0_ = t1_;
  // Uses the period from before this reading; the next line corrects it for the callback after.
  t1_ += b_ * error + period_s_;
  period_s_ += c_ * error;
}

void DelayLockedLoop::Anchor(Samples first_sample, Samples frames, double time_s) {
  // After a pause the rate learnt so far still holds; only the phase is new.
  if (!ever_locked_ || frames != frames_) period_s_ = rate_.DurationOf(frames).count();
  frames_ = frames;
  first_sample_ = first_sample;
  t0_ = time_s;
  t1_ = time_s + period_s_;
  locked_ = true;
  ever_locked_ = true;
}

void DelayLockedLoop::Observe(Samples sample, Seconds time) {
  if (!locked_ || sample < first_sample_) {
    // The step must be at least 1, because the conversions divide by frames_.
    const Samples step = ever_locked_ ? frames_ : std::max(Samples(1), rate_.SamplesIn(kReadingStep));
    Anchor(sample, step, time.count());
    return;
  }
  const Seconds predicted = TimeOfSample(sample);
  const Seconds error = time - predicted;
  if (std::chrono::abs(error) > kJump) {
    Anchor(sample, frames_, time.count());
    return;
  }
  const Samples step = sample - first_sample_;
  // A repeated sample gives no distance to measure a rate over, and the division below needs one.
  if (step == Samples(0)) return;
  // Capped so that a long gap cannot make the gains grow without limit; at 0.5 Hz that takes about
  // 0.32 s between readings.
  const double omega =
      std::min(1.0, 2.0 * std::numbers::pi * bandwidth_hz_ * rate_.DurationOf(step).count());
  const double period =
      sample_period().count() + omega * omega * error.count() / static_cast<double>(step.count());
  first_sample_ = sample;
  t0_ = predicted.count() + std::numbers::sqrt2 * omega * error.count();
  period_s_ = period * static_cast<double>(frames_.count());
  t1_ = t0_ + period_s_;
}

Seconds DelayLockedLoop::TimeOfSample(Samples sample) const {
  return Seconds(t0_ + static_cast<double>((sample - first_sample_).count()) * (t1_ - t0_) /
                           static_cast<double>(frames_.count()));
}

Samples DelayLockedLoop::SampleAtTime(Seconds time) const {
  const double position = static_cast<double>(frames_.count()) * (time.count() - t0_) / (t1_ - t0_);
  // Floor, not truncation, keeps times before t0_ on the earlier sample: -0.5 gives -1, not 0.
  return first_sample_ + Samples(static_cast<std::int64_t>(std::floor(position)));
}

}  // namespace dawn
