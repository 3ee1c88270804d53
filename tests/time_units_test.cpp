/*
 * Checks the arithmetic that converts between music ticks, system ticks, timer counts, audio
 * samples and clock time. SampleRate is driven forward and back, and each inverse must give the
 * smallest tick or count that reaches the sample. The other tests fix the unit ratios, the
 * rounding and which side of a tick boundary a moment belongs to.
 */
#include "music/time_units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dawn {
namespace {

TEST(SampleRate, TheSampleOfATickIsExactOverLongRuns) {
  const SampleRate rate(48'000);
  // 10,000 ticks = 20,480,000 counts; at 48 kHz that is 823,881.02 samples.
  EXPECT_EQ(rate.SampleOf(MusicTicks(10'000)), Samples(823'881));
  // At 2048 counts a tick, kPitHz ticks last exactly 2048 seconds, so no fraction may appear here.
  EXPECT_EQ(SampleRate(44'100).SampleOf(MusicTicks(1'193'182)), Samples(2048LL * 44'100));
  for (std::int64_t sample : {0LL, 1LL, 68LL, 69LL, 823'880LL, 823'881LL}) {
    SCOPED_TRACE(sample);
    const MusicTicks tick = rate.TickAtOrAfter(Samples(sample));
    EXPECT_GE(rate.SampleOf(tick), Samples(sample));
    if (tick > MusicTicks(0)) {
      EXPECT_LT(rate.SampleOf(tick - MusicTicks(1)), Samples(sample));
    }
    // The clock's first count at or after the sample's time.
    const PitCounts counts = rate.CountsAtOrAfter(Samples(sample));
    // Cross-multiplying keeps the comparison in integers; dividing first would hide an error of
    // one count.
    EXPECT_GE(counts.count() * 48'000, sample * kPitHz);
    EXPECT_LT((counts.count() - 1) * 48'000, sample * kPitHz);
  }
  EXPECT_EQ(rate.SamplesIn(std::chrono::milliseconds(10)), Samples(480));
  EXPECT_EQ(rate.FloorNanosecondsOf(Samples(1024)), std::chrono::nanoseconds(21'333'333));
  EXPECT_EQ(SampleRate(8000).FloorNanosecondsOf(Samples(4096)), std::chrono::milliseconds(512));
  EXPECT_EQ(SampleRate(44'100).SamplesIn(std::chrono::microseconds(10'001)), Samples(441));
}

TEST(TimeUnits, PitCountConversionsRoundTrip) {
  EXPECT_EQ(ToNanoseconds(PitCounts(kPitHz)), std::chrono::seconds(1));
  EXPECT_EQ(FloorToPitCounts(std::chrono::seconds(3600)), PitCounts(3600 * kPitHz));
  const PitCounts large(1LL << 50);
  // The product of 2^50 counts and 10^9 exceeds 64 bits. The added nanosecond makes up for a
  // dropped fraction and is far shorter than a count, about 838 ns.
  EXPECT_EQ(FloorToPitCounts(ToNanoseconds(large) + std::chrono::nanoseconds(1)), large);
  EXPECT_EQ(PitCounts(MusicTicks(1)), PitCounts(2048));
  EXPECT_EQ(MusicTicks(SystemTicks(1)), MusicTicks(32));
  // The tick sounding at a moment, and the next system tick after it.
  EXPECT_EQ(MusicTickAt(ShowTime(PitCounts(2047))), MusicTicks(0));
  EXPECT_EQ(MusicTickAt(ShowTime(PitCounts(2048))), MusicTicks(1));
  EXPECT_EQ(NextSystemTick(ShowTime(PitCounts(65'535))), ShowTime(SystemTicks(1)));
  // A moment exactly on a system tick yields the following one.
  EXPECT_EQ(NextSystemTick(ShowTime(SystemTicks(1))), ShowTime(SystemTicks(2)));
}

TEST(TimeUnits, MicrosecondsOfTicksRoundsTheExactTimeToTheNearestMicrosecond) {
  for (std::int64_t tick : {0LL, 1LL, 2LL, 583LL, 36'192LL, 10'000'000LL}) {
    SCOPED_TRACE(tick);
    const long double exact =
        static_cast<long double>(tick) * 2048 * 1e6L / static_cast<long double>(kPitHz);
    // Tick 2 lies at about 3432.84 microseconds, so truncating to 3432 would fail.
    EXPECT_LE(std::fabs(static_cast<double>(MicrosecondsOfTicks(MusicTicks(tick)).count() - exact)),
              0.5);
  }
}

}  // namespace
}  // namespace dawn
