#pragma once

#include <chrono>
#include <cstdint>

#include "music/mml.h"

namespace dawn {

// Time is counted in PIT counts (1/1,193,182 s), the unit both time bases
// share: a music tick is 2048 counts, a tick of the 18.2 Hz system clock 65,536.
inline constexpr std::int64_t kPitCountsPerSystemTick = 65'536;
inline constexpr std::int64_t kMusicTicksPerSystemTick =
    kPitCountsPerSystemTick / kPitCountsPerMusicTick;

// Exact conversions, rounded down, without overflow for any int64 count.
std::chrono::nanoseconds PitCountsToDuration(std::int64_t pit_counts);
std::int64_t DurationToPitCounts(std::chrono::nanoseconds duration);

// The first sample at or after music tick `tick` of a stream at `sample_rate_hz`:
// floor(tick * 2048 * rate / 1,193,182).
std::int64_t SampleOfTick(std::int64_t tick, std::int64_t sample_rate_hz);
// The first music tick whose sample is at or after `sample`.
std::int64_t TickAtOrAfterSample(std::int64_t sample, std::int64_t sample_rate_hz);

// The first system tick strictly after `pit_counts`, on the grid that starts at 0,
// as a PIT count.
std::int64_t NextSystemTickCounts(std::int64_t pit_counts);

// The steady clock seen as PIT counts from a fixed origin (the grid's tick 0).
class SteadyPitClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  SteadyPitClock() : origin_(std::chrono::steady_clock::now()) {}
  explicit SteadyPitClock(TimePoint origin) : origin_(origin) {}

  std::int64_t NowCounts() const;
  // The first music tick at or after now, so nothing starts before it is asked for.
  std::int64_t NextMusicTick() const;
  TimePoint TimeOf(std::int64_t pit_counts) const {
    return origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         PitCountsToDuration(pit_counts));
  }
  TimePoint origin() const { return origin_; }

 private:
  TimePoint origin_;
};

}  // namespace dawn
