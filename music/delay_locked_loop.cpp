#include "music/delay_locked_loop.h"

#include <cmath>
#include <numbers>

namespace dawn {

DelayLockedLoop::DelayLockedLoop(SampleRate rate, double bandwidth_hz)
    : rate_(rate), bandwidth_hz_(bandwidth_hz) {}

void DelayLockedLoop::Update(Samples first_sample, Samples frames, Seconds time) {
  if (frames <= Samples(0)) return;
  const double time_s = time.count();
  if (!locked_ || frames != frames_ || first_sample != first_sample_ + frames_) {
    const double nominal = rate_.DurationOf(frames).count();
    // After a pause the rate learnt so far still holds; only the phase is new.
    if (!ever_locked_ || frames != frames_) period_s_ = nominal;
    frames_ = frames;
    const double omega = 2.0 * std::numbers::pi * bandwidth_hz_ * nominal;
    b_ = std::numbers::sqrt2 * omega;
    c_ = omega * omega;
    first_sample_ = first_sample;
    t0_ = time_s;
    t1_ = time_s + period_s_;
    locked_ = true;
    ever_locked_ = true;
    return;
  }
  const double error = time_s - t1_;
  first_sample_ = first_sample;
  t0_ = t1_;
  t1_ += b_ * error + period_s_;
  period_s_ += c_ * error;
}

Seconds DelayLockedLoop::TimeOfSample(Samples sample) const {
  return Seconds(t0_ + static_cast<double>((sample - first_sample_).count()) * (t1_ - t0_) /
                           static_cast<double>(frames_.count()));
}

Samples DelayLockedLoop::SampleAtTime(Seconds time) const {
  const double position = static_cast<double>(frames_.count()) * (time.count() - t0_) / (t1_ - t0_);
  return first_sample_ + Samples(static_cast<std::int64_t>(std::floor(position)));
}

}  // namespace dawn
