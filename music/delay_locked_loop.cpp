/*
 * Filters jittery callback times into a straight line from samples to seconds. Update moves its
 * two ends, t0_ for the current buffer's first sample and t1_ for the next buffer's, and both
 * conversions read along it. They divide by values Update sets, so it has to run first.
 */
#include "music/delay_locked_loop.h"

#include <cmath>
#include <numbers>

namespace dawn {

DelayLockedLoop::DelayLockedLoop(int sample_rate_hz, double bandwidth_hz)
    : sample_rate_hz_(sample_rate_hz), bandwidth_hz_(bandwidth_hz) {}

void DelayLockedLoop::Update(std::int64_t first_sample, std::int64_t frames, double time_s) {
  if (frames <= 0) return;
  if (!locked_ || frames != frames_ || first_sample != first_sample_ + frames_) {
    const double nominal = static_cast<double>(frames) / sample_rate_hz_;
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
  // With 480 frames at 48000 Hz and 0.5 Hz bandwidth, b_ is about 0.044: a callback 1 ms late
  // moves the next prediction by 0.044 ms.
  t1_ += b_ * error + period_s_;
  period_s_ += c_ * error;
}

double DelayLockedLoop::TimeOfSample(std::int64_t sample) const {
  return t0_ +
         static_cast<double>(sample - first_sample_) * (t1_ - t0_) / static_cast<double>(frames_);
}

std::int64_t DelayLockedLoop::SampleAtTime(double time_s) const {
  const double position = static_cast<double>(frames_) * (time_s - t0_) / (t1_ - t0_);
  // A cast alone would round a time before t0_ up to a later sample.
  return first_sample_ + static_cast<std::int64_t>(std::floor(position));
}

}  // namespace dawn
