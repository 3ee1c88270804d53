// Placing a recording of a sink's monitor on the steady clock from the times
// its chunks arrived.
#include "testing/sound_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace dawn::testing {
namespace {

constexpr int kRateHz = 48'000;

struct Recorded {
  std::vector<ChunkArrival> chunks;
  SampleClock truth;
};

// A sink whose samples come `fast_ppm` faster than the nominal rate, in
// chunks of `chunk_frames`, each read some time after its last sample was
// captured: mostly within a millisecond, now and then after a stall of 20 ms
// that brings several chunks at once.
Recorded Record(double fast_ppm, std::size_t chunk_frames, double seconds, unsigned seed) {
  Recorded recorded;
  recorded.truth.origin = SteadyTime{} + std::chrono::hours(5);
  recorded.truth.seconds_per_sample = 1.0 / (kRateHz * (1 + fast_ppm * 1e-6));
  std::mt19937 random(seed);
  std::exponential_distribution<double> lag_ms(1.0);
  std::bernoulli_distribution stall(0.01);
  SteadyTime stalled_until{};
  const auto total = static_cast<std::size_t>(seconds * kRateHz);
  for (std::size_t so_far = chunk_frames; so_far <= total; so_far += chunk_frames) {
    const SteadyTime captured = recorded.truth.TimeOf(static_cast<double>(so_far - 1));
    SteadyTime arrival = captured + std::chrono::duration_cast<SteadyTime::duration>(
                                        std::chrono::duration<double, std::milli>(lag_ms(random)));
    if (stall(random)) stalled_until = captured + std::chrono::milliseconds(20);
    arrival = std::max(arrival, stalled_until);
    recorded.chunks.push_back({arrival, so_far});
  }
  return recorded;
}

double MsBetween(SteadyTime a, SteadyTime b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

TEST(FitSampleClock, PlacesEverySampleWithinATenthOfAMillisecondWhateverTheSinksRate) {
  struct Case {
    const char* name;
    double fast_ppm;
    std::size_t chunk_frames;
    double seconds;
  };
  // A PulseAudio null sink in 128-frame blocks runs 250 ppm fast: 15 ms over
  // the show, were the nominal rate taken.
  const Case cases[] = {{"nominal rate", 0, 192, 60},
                        {"null sink, 250 ppm fast", 250, 128, 62},
                        {"slow sound card", -80, 480, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorded recorded = Record(c.fast_ppm, c.chunk_frames, c.seconds, 20'261'224);
    const SampleClock clock = FitSampleClock(recorded.chunks, kRateHz);
    const double last = static_cast<double>(recorded.chunks.back().samples_so_far - 1);
    for (double sample : {0.0, last / 3, last / 2, last}) {
      SCOPED_TRACE(sample);
      EXPECT_NEAR(MsBetween(recorded.truth.TimeOf(sample), clock.TimeOf(sample)), 0, 0.1);
      EXPECT_NEAR(clock.SampleAt(recorded.truth.TimeOf(sample)), sample, 5);
    }
  }
}

TEST(FitSampleClock, AShortRecordingTakesTheNominalRateAndNoSampleAfterItsArrival) {
  const Recorded recorded = Record(250, 128, 2.5, 7);
  const SampleClock clock = FitSampleClock(recorded.chunks, kRateHz);
  EXPECT_DOUBLE_EQ(clock.seconds_per_sample, 1.0 / kRateHz);
  for (const ChunkArrival& chunk : recorded.chunks) {
    EXPECT_LE(clock.TimeOf(static_cast<double>(chunk.samples_so_far - 1)), chunk.arrival);
  }
  EXPECT_NEAR(MsBetween(recorded.truth.origin, clock.origin), 0, 1.0);
}

}  // namespace
}  // namespace dawn::testing
