#include "music/delay_locked_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace dawn {
namespace {

constexpr int kRateHz = 48'000;
constexpr SampleRate kRate(kRateHz);
constexpr std::int64_t kFrames = 2048;

// The loop's map at a sample count, and the callback at a time, in plain numbers.
double TimeOf(const DelayLockedLoop& loop, std::int64_t sample) {
  return loop.TimeOfSample(Samples(sample)).count();
}
void Update(DelayLockedLoop& loop, std::int64_t first_sample, double time_s) {
  loop.Update(Samples(first_sample), Samples(kFrames), Seconds(time_s));
}
double RelativeRate(const DelayLockedLoop& loop) { return loop.sample_period().count() * kRateHz; }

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
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0.0, device.jitter_s);
    DelayLockedLoop loop(kRate);
    double worst_s = 0;
    for (int k = 0; k < 500; ++k) {  // about 21 s
      const double due_s = 5.0 + k * device.period_s();
      Update(loop, k * kFrames, due_s + late(random));
      ASSERT_TRUE(loop.locked());
      // After a few seconds the map is steadier than any one callback.
      if (k * device.period_s() > 4.0) {
        const double error_s = TimeOf(loop, k * kFrames) - (due_s + device.jitter_s / 2);
        worst_s = std::max(worst_s, std::fabs(error_s));
      }
    }
    EXPECT_LT(worst_s, std::max(0.0005, 0.7 * device.jitter_s));
    EXPECT_NEAR(RelativeRate(loop), 1.0 + device.skew, 0.001);
  }
}

TEST(DelayLockedLoop, MapsSamplesToTimesAndBackWithinTheBuffer) {
  DelayLockedLoop loop(kRate);
  for (int k = 0; k < 50; ++k) Update(loop, k * kFrames, 1.0 + k * kFrames / 48'000.0);
  const std::int64_t first = 49 * kFrames;
  for (const std::int64_t sample : {first, first + 1, first + 1000, first + kFrames + 500}) {
    SCOPED_TRACE(sample);
    const double time_s = TimeOf(loop, sample);
    EXPECT_NEAR(time_s, 1.0 + static_cast<double>(sample) / kRateHz, 1e-6);
    EXPECT_EQ(loop.SampleAtTime(Seconds(time_s + 1e-9)), Samples(sample));
  }
}

TEST(DelayLockedLoop, AJumpInTheStreamOrAResetStartsAfreshKeepingTheRateLearnt) {
  DelayLockedLoop loop(kRate);
  const double period_s = kFrames / 48'000.0 * 1.02;
  for (int k = 0; k < 300; ++k) Update(loop, k * kFrames, k * period_s);
  ASSERT_NEAR(RelativeRate(loop), 1.02, 0.001);
  // Samples went missing: the next callback is where the stream stands now.
  Update(loop, 400 * kFrames, 1000.0);
  EXPECT_DOUBLE_EQ(TimeOf(loop, 400 * kFrames), 1000.0);
  EXPECT_NEAR(RelativeRate(loop), 1.02, 0.001);
  loop.Reset();
  EXPECT_FALSE(loop.locked());
  Update(loop, 401 * kFrames, 2000.0);
  EXPECT_DOUBLE_EQ(TimeOf(loop, 401 * kFrames), 2000.0);
  EXPECT_NEAR(RelativeRate(loop), 1.02, 0.001);
}

// A stream's own timing, read at moments of no pattern: each reading says
// which sample was heard when, give or take the server's rounding.
TEST(DelayLockedLoop, ReadingsAtAnyMomentFollowTheStreamsRateAndAStallPlacesItAfresh) {
  for (const double skew : {0.0, 0.00025, -0.0001}) {
    SCOPED_TRACE("skew " + std::to_string(skew));
    std::mt19937 random(11);
    std::uniform_real_distribution<double> gap_s(0.005, 0.060);
    std::uniform_real_distribution<double> rounding_s(-0.0002, 0.0002);
    DelayLockedLoop loop(kRate);
    const double start_s = 3.0;
    auto heard_at = [&](double time_s) {
      return Samples(static_cast<std::int64_t>((time_s - start_s) * kRateHz * (1.0 + skew)));
    };
    double time_s = start_s;
    double worst_s = 0;
    while (time_s < start_s + 20) {
      time_s += gap_s(random);
      loop.Observe(heard_at(time_s), Seconds(time_s + rounding_s(random)));
      ASSERT_TRUE(loop.locked());
      if (time_s > start_s + 4) {
        worst_s = std::max(worst_s, std::fabs(TimeOf(loop, heard_at(time_s).count()) - time_s));
      }
    }
    EXPECT_LT(worst_s, 0.0003);
    EXPECT_NEAR(RelativeRate(loop), 1.0 / (1.0 + skew), 0.0003);
    // The stream stood still for 50 ms: its next reading is where it stands.
    const Samples stalled = heard_at(time_s);
    loop.Observe(stalled, Seconds(time_s + 0.050));
    EXPECT_NEAR(TimeOf(loop, stalled.count()), time_s + 0.050, 1e-9);
    EXPECT_NEAR(RelativeRate(loop), 1.0 / (1.0 + skew), 0.0003);
  }
}

}  // namespace
}  // namespace dawn
