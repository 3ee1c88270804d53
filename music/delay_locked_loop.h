#pragma once

#include "music/time_units.h"

namespace dawn {

// Where a sample stream stands in time, read from its device's callbacks. Each
// callback's wakeup jitters, but the device consumes samples at a steady rate:
// a second-order delay-locked loop over the callback times (as audio engines
// use) gives a smooth map from a sample position to the time its callback runs,
// and back. Times are on any steady time line. Pure.
class DelayLockedLoop {
 public:
  // `bandwidth_hz`: how fast the loop follows a change of rate or phase.
  explicit DelayLockedLoop(SampleRate rate, double bandwidth_hz = 0.5);

  // A callback at `time` asked for `frames` samples from `first_sample`.
  // A jump in the sample count, or a new buffer size, starts the loop afresh.
  void Update(Samples first_sample, Samples frames, Seconds time);
  // Where a stream's own timing says it stands: `sample` is heard at `time`.
  // Readings come at any moment, so each step's gains follow the time since
  // the one before; a reading that moved back, or lies more than a few
  // milliseconds off the loop (the stream ran dry or was stopped), starts the
  // loop afresh at it, keeping the rate.
  void Observe(Samples sample, Seconds time);
  // Starts afresh at the next callback (the device was paused), keeping the rate.
  void Reset() { locked_ = false; }

  bool locked() const { return locked_; }
  // Only while locked.
  Seconds TimeOfSample(Samples sample) const;
  Samples SampleAtTime(Seconds time) const;  // the last sample due at or before `time`
  // The time one sample takes, as measured.
  Seconds sample_period() const { return Seconds(period_s_ / static_cast<double>(frames_.count())); }
  Samples frames() const { return frames_; }  // per callback

 private:
  void Anchor(Samples first_sample, Samples frames, double time_s);

  SampleRate rate_;
  double bandwidth_hz_;
  bool locked_ = false;
  bool ever_locked_ = false;
  Samples frames_;
  Samples first_sample_;  // of the buffer that starts at t0_
  double t0_ = 0;         // filtered time of the last callback, in seconds
  double t1_ = 0;         // predicted time of the next one
  double period_s_ = 0;   // filtered time between callbacks
  double b_ = 0;
  double c_ = 0;
};

}  // namespace dawn
