/*
 * Converts between PIT counts, nanoseconds, samples and ticks in integer arithmetic: products are
 * formed in 128 bits, then divided with one rounding rule.
 */
#include "music/clock.h"

namespace dawn {
namespace {

__extension__ using Int128 = __int128;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

std::int64_t FloorDiv(Int128 a, Int128 b) {
  Int128 q = a / b;
  // C++ division cuts toward zero; this moves negative results down: -7 / 2 gives -3, then -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<std::int64_t>(q);
}

}  // namespace

std::chrono::nanoseconds PitCountsToDuration(std::int64_t pit_counts) {
  return std::chrono::nanoseconds(
      FloorDiv(static_cast<Int128>(pit_counts) * kNanosecondsPerSecond, kPitHz));
}

std::int64_t DurationToPitCounts(std::chrono::nanoseconds duration) {
  return FloorDiv(static_cast<Int128>(duration.count()) * kPitHz, kNanosecondsPerSecond);
}

std::int64_t SampleOfTick(std::int64_t tick, std::int64_t sample_rate_hz) {
  return FloorDiv(static_cast<Int128>(tick) * kPitCountsPerMusicTick * sample_rate_hz, kPitHz);
}

std::int64_t TickAtOrAfterSample(std::int64_t sample, std::int64_t sample_rate_hz) {
  // Smallest n with floor(n * 2048 * rate / PIT) >= sample, i.e. n * 2048 * rate >= sample * PIT.
  const Int128 step = static_cast<Int128>(kPitCountsPerMusicTick) * sample_rate_hz;
  // Rounding up is the floor with both signs turned.
  return -FloorDiv(-static_cast<Int128>(sample) * kPitHz, step);
}

std::int64_t NextSystemTickCounts(std::int64_t pit_counts) {
  // A count already on the grid moves on: 65,536 gives 131,072.
  return (FloorDiv(pit_counts, kPitCountsPerSystemTick) + 1) * kPitCountsPerSystemTick;
}

std::int64_t MusicTickAtOrAfter(std::int64_t pit_counts) {
  // For 2049 counts, the floor of -2049 / 2048 is -2, so tick 2.
  return -FloorDiv(-static_cast<Int128>(pit_counts), kPitCountsPerMusicTick);
}

}  // namespace dawn
