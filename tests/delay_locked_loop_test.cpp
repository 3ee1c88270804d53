/*
 * Feeds the loop simulated callback times and checks its map between sample numbers and seconds.
 * Each Update gives the first sample of a buffer, its length and the time the callback came. The
 * tests cover a skewed, jittery device, the mapping in both directions, and restarts that keep the
 * learnt rate.
 */
#include "music/delay_locked_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace dawn {
namespace {

constexpr int kRateHz = 48'000;
constexpr std::int64_t kFrames = 2048;

// A device whose callbacks come at its own rate, off the nominal one by
// `skew`, each woken late by up to `jitter_s`.
struct Device {
  double skew;
  double jitter_s;
  // 2048 frames at 48 kHz last about 42.67 ms; a skew of 0.012 makes that about 43.18 ms.
  double period_s() const { return static_cast<double>(kFrames) / kRateHz * (1.0 + skew); }
};

TEST(DelayLockedLoop, FollowsTheDevicesOwnRateThroughTheJitterOfItsCallbacks) {
  const Device devices[] = {{0.0, 0.0}, {0.012, 0.0005}, {-0.006, 0.002}, {0.03, 0.001}};
  for (const Device& device : devices) {
    SCOPED_TRACE("skew " + std::to_string(device.skew) + ", jitter " +
                 std::to_string(device.jitter_s));
    // The fixed seed makes each run see the same jitter.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0.0, device.jitter_s);
    DelayLockedLoop loop(kRateHz);
    double worst_s = 0;
    for (int k = 0; k < 500; ++k) {  // about 21 s
      const double due_s = 5.0 + k * device.period_s();
      loop.Update(k * kFrames, kFrames, due_s + late(random));
      ASSERT_TRUE(loop.locked());
      // After a few seconds the map is steadier than any one callback.
      if (k * device.period_s() > 4.0) {
        // Lateness is uniform from 0 to jitter_s, so the loop should settle on its mean, half the
        // jitter after the due time.
        const double error_s = loop.TimeOfSample(k * kFrames) - (due_s + device.jitter_s / 2);
        worst_s = std::max(worst_s, std::fabs(error_s));
      }
    }
    // A jitter of 2 ms allows 1.4 ms of error; for 0.5 ms or none, the floor of 0.5 ms applies.
    EXPECT_LT(worst_s, std::max(0.0005, 0.7 * device.jitter_s));
    EXPECT_NEAR(loop.seconds_per_sample() * kRateHz, 1.0 + device.skew, 0.001);
  }
}

TEST(DelayLockedLoop, MapsSamplesToTimesAndBackWithinTheBuffer) {
  DelayLockedLoop loop(kRateHz);
  for (int k = 0; k < 50; ++k) loop.Update(k * kFrames, kFrames, 1.0 + k * kFrames / 48'000.0);
  const std::int64_t first = 49 * kFrames;
  // The last of these lies 500 samples beyond the end of the latest buffer.
  for (const std::int64_t sample : {first, first + 1, first + 1000, first + kFrames + 500}) {
    SCOPED_TRACE(sample);
    const double time_s = loop.TimeOfSample(sample);
    EXPECT_NEAR(time_s, 1.0 + static_cast<double>(sample) / kRateHz, 1e-6);
    // The nudge of a nanosecond, far below the 20.8 microseconds of a sample, keeps rounding from
    // giving the sample before.
    EXPECT_EQ(loop.SampleAtTime(time_s + 1e-9), sample);
  }
}

TEST(DelayLockedLoop, AJumpInTheStreamOrAResetStartsAfreshKeepingTheRateLearnt) {
  DelayLockedLoop loop(kRateHz);
  const double period_s = kFrames / 48'000.0 * 1.02;
  for (int k = 0; k < 300; ++k) loop.Update(k * kFrames, kFrames, k * period_s);
  ASSERT_NEAR(loop.seconds_per_sample() * kRateHz, 1.02, 0.001);
  // Samples went missing: the next callback is where the stream stands now.
  loop.Update(400 * kFrames, kFrames, 1000.0);
  // The restart takes the callback's time exactly, with no smoothing towards the old line.
  EXPECT_DOUBLE_EQ(loop.TimeOfSample(400 * kFrames), 1000.0);
  EXPECT_NEAR(loop.seconds_per_sample() * kRateHz, 1.02, 0.001);
  loop.Reset();
  EXPECT_FALSE(loop.locked());
  loop.Update(401 * kFrames, kFrames, 2000.0);
  EXPECT_DOUBLE_EQ(loop.TimeOfSample(401 * kFrames), 2000.0);
  EXPECT_NEAR(loop.seconds_per_sample() * kRateHz, 1.02, 0.001);
}

}  // namespace
}  // namespace dawn
