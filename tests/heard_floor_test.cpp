#include "host/heard_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace dawn {
namespace {

constexpr SampleRate kRate(48'000);

struct Reading {
  std::int64_t heard;
  std::int64_t reported;
  std::int64_t found;
};

// A server that hands its sink `block` samples at a time and reports, from
// the moment a block starts to play, the sample after it (0: it reports
// what is heard at any moment), read `count` times at moments of no pattern,
// `gap_low_s` to `gap_high_s` apart.
std::vector<Reading> ReadAtNoPattern(std::int64_t block, unsigned seed, double gap_low_s,
                                     double gap_high_s, int count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> gap_s(gap_low_s, gap_high_s);
  HeardFloor floor(kRate);
  double time_s = 10.0;
  std::vector<Reading> readings;
  for (int i = 0; i < count; ++i) {
    time_s += gap_s(random);
    const auto heard = static_cast<std::int64_t>(time_s * kRate.hz());
    const std::int64_t reported = block == 0 ? heard : (heard / block + 1) * block;
    readings.push_back({heard, reported, floor.Add(Samples(reported), Seconds(time_s)).count()});
  }
  return readings;
}

// The readings once the floor holds its fill of reports.
std::span<const Reading> Filled(const std::vector<Reading>& readings) {
  return std::span(readings).subspan(HeardFloor::kReports);
}

TEST(HeardFloor, FindsTheHeardSampleUnderReportsAWholeBlockAheadAndLeavesExactOnesAlone) {
  for (const std::int64_t block : {0, 256, 1024}) {
    SCOPED_TRACE("block " + std::to_string(block));
    const std::vector<Reading> readings = ReadAtNoPattern(block, 5, 0.005, 0.050, 200);
    for (const Reading& r : readings) EXPECT_LE(r.found, r.reported);
    std::int64_t worst = 0;
    for (const Reading& r : Filled(readings)) worst = std::max(worst, std::abs(r.found - r.heard));
    // Within a few of the block's samples (the lowest recent report came
    // that close to a block's end), and within a sample where none.
    EXPECT_LE(worst, std::max<std::int64_t>(1, block / 4));
  }
}

// Read at moments of no pattern, the lowest of the reports lies above the
// block's end by about a reading's share of the block: found, what is heard
// comes out on neither side of it on average.
TEST(HeardFloor, FoundSampleIsNotBiasedTowardsTheReportsAhead) {
  for (const std::int64_t block : {256, 1024, 2048}) {
    SCOPED_TRACE("block " + std::to_string(block));
    const std::vector<Reading> readings = ReadAtNoPattern(block, 11, 0.090, 0.105, 2000);
    double error_sum = 0;
    for (const Reading& r : Filled(readings)) error_sum += static_cast<double>(r.found - r.heard);
    EXPECT_LE(std::fabs(error_sum / static_cast<double>(Filled(readings).size())),
              static_cast<double>(block) / 100);
  }
}

// The reports' scatter tells a server read at any moment (PulseAudio's, its
// sink running a little fast) from one whose reports run ahead: it is at most
// how far a report alone lies from what is heard, and near a whole block.
TEST(HeardFloor, ScatterBoundsHowFarAReportAloneLiesFromWhatIsHeard) {
  struct Case {
    std::int64_t block;
    double fast_ppm;
  };
  for (const Case& run : {Case{0, 0}, Case{0, 250}, Case{64, 0}, Case{256, 0}, Case{1024, 0}}) {
    SCOPED_TRACE("block " + std::to_string(run.block) + ", " + std::to_string(run.fast_ppm) +
                 " ppm fast");
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter_s(0.0, 0.002);
    HeardFloor floor(kRate);
    EXPECT_EQ(floor.scatter(), Samples(0));
    std::int64_t worst = 0;
    for (int i = 0; !floor.full(); ++i) {
      // As the client reads them until it has its fill: every 11 ms, each up
      // to 2 ms late.
      const double time_s = 10.0 + 0.011 * i + jitter_s(random);
      const auto heard = static_cast<std::int64_t>(time_s * kRate.hz() * (1 + run.fast_ppm * 1e-6));
      const std::int64_t reported = run.block == 0 ? heard : (heard / run.block + 1) * run.block;
      floor.Add(Samples(reported), Seconds(time_s));
      worst = std::max(worst, reported - heard);
    }
    EXPECT_GE(floor.scatter().count(), worst * 3 / 4);
    EXPECT_LE(floor.scatter().count(), std::max<std::int64_t>(run.block, 12));
  }
}

TEST(HeardFloor, AfterAStopTheReportsStartAfresh) {
  HeardFloor floor(kRate);
  for (int i = 0; i < 30; ++i) floor.Add(Samples(1000 + 480 * i), Seconds(0.01 * i));
  ASSERT_TRUE(floor.full());
  // The stream went on 2000 samples further than the clock says: after the
  // stop, that is where it is heard, not held back by the reports before.
  floor.Clear();
  EXPECT_FALSE(floor.full());
  EXPECT_EQ(floor.scatter(), Samples(0));
  EXPECT_EQ(floor.Add(Samples(1000 + 480 * 30 + 2000), Seconds(0.30)),
            Samples(1000 + 480 * 30 + 2000));
}

}  // namespace
}  // namespace dawn
