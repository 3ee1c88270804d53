#pragma once

#include <cstdint>

namespace dawn {

// Where a sample stream stands in time, read from its device's callbacks. Each
// callback's wakeup jitters, but the device consumes samples at a steady rate:
// a second-order delay-locked loop over the callback times (as audio engines
// use) gives a smooth map from a sample position to the time its callback runs,
// and back. Times are in seconds on any steady time line. Pure.
class DelayLockedLoop {
 public:
  // `bandwidth_hz`: how fast the loop follows a change of rate or phase.
  explicit DelayLockedLoop(int sample_rate_hz, double bandwidth_hz = 0.5);

  // A callback at `time_s` asked for `frames` samples from `first_sample`.
  // A jump in the sample count, or a new buffer size, starts the loop afresh.
  void Update(std::int64_t first_sample, std::int64_t frames, double time_s);
  // Starts afresh at the next callback (the device was paused), keeping the rate.
  void Reset() { locked_ = false; }

  bool locked() const { return locked_; }
  // Only while locked.
  double TimeOfSample(std::int64_t sample) const;
  std::int64_t SampleAtTime(double time_s) const;  // the last sample due at or before time_s
  double seconds_per_sample() const { return period_s_ / static_cast<double>(frames_); }

 private:
  int sample_rate_hz_;
  double bandwidth_hz_;
  bool locked_ = false;
  bool ever_locked_ = false;
  std::int64_t frames_ = 0;
  std::int64_t first_sample_ = 0;  // of the buffer that starts at t0_
  double t0_ = 0;                  // filtered time of the last callback
  double t1_ = 0;                  // predicted time of the next one
  double period_s_ = 0;            // filtered time between callbacks
  double b_ = 0;
  double c_ = 0;
};

}  // namespace dawn
