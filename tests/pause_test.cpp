/*
 * Checks the arithmetic that timing rests on: pause lengths and deadlines in system ticks, music
 * ticks as sample positions, and counts as durations. The cases aim at rounding and at values that
 * need 64 bits.
 */
#include "music/pause.h"

#include <gtest/gtest.h>

#include "music/clock.h"

namespace dawn {
namespace {

TEST(Pause, LastsEighteenTicksASecondPlusAFifthRoundedToNearest) {
  struct Case {
    std::int32_t seconds;
    std::int64_t ticks;
  };
  // 3 seconds are 54 + 0.6 ticks, so 55; zero and negative lengths give 0.
  const Case cases[] = {{1, 18}, {2, 36}, {3, 55},
                        {4, 73}, {5, 91}, {10, 182},
                        {0, 0},  {-3, 0}, {2'147'483'647, 18LL * 2'147'483'647 + 429'496'729}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(PauseSystemTicks(c.seconds), c.ticks);
  }
}

// At exactly tick 1 the next tick is 2, so a one-second pause of 18 ticks ends at 20. Zero seconds
// returns the present count, off the grid.
TEST(Pause, CountsFromTheNextTickOfTheFixedGrid) {
  const std::int64_t tick = kPitCountsPerSystemTick;
  EXPECT_EQ(PauseDeadlineCounts(0, 3), 56 * tick);
  EXPECT_EQ(PauseDeadlineCounts(1, 3), 56 * tick);
  EXPECT_EQ(PauseDeadlineCounts(tick - 1, 1), 19 * tick);
  EXPECT_EQ(PauseDeadlineCounts(tick, 1), 20 * tick);
  EXPECT_EQ(PauseDeadlineCounts(12345, 0), 12345);
}

TEST(Clock, SampleOfTickIsExactOverLongRuns) {
  // 10,000 ticks = 20,480,000 counts; at 48 kHz that is 823,881.02 samples.
  EXPECT_EQ(SampleOfTick(10'000, 48'000), 823'881);
  EXPECT_EQ(SampleOfTick(1'193'182, 44'100), 2048LL * 44'100);
  for (std::int64_t sample : {0LL, 1LL, 68LL, 69LL, 823'880LL, 823'881LL}) {
    SCOPED_TRACE(sample);
    const std::int64_t tick = TickAtOrAfterSample(sample, 48'000);
    EXPECT_GE(SampleOfTick(tick, 48'000), sample);
    // Together the two checks pin down the smallest such tick; tick 0 has none before it.
    if (tick > 0) {
      EXPECT_LT(SampleOfTick(tick - 1, 48'000), sample);
    }
  }
}

TEST(Clock, PitCountConversionsRoundTrip) {
  EXPECT_EQ(PitCountsToDuration(kPitHz), std::chrono::seconds(1));
  EXPECT_EQ(DurationToPitCounts(std::chrono::seconds(3600)), 3600 * kPitHz);
  // A count lasts about 838 ns, so the added nanosecond covers a rounded-off fraction without
  // reaching the next count.
  const std::int64_t large = 1LL << 50;
  EXPECT_EQ(DurationToPitCounts(PitCountsToDuration(large) + std::chrono::nanoseconds(1)), large);
}

}  // namespace
}  // namespace dawn
