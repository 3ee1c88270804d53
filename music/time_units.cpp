/*
 * Converts between PIT counts, music ticks, samples and decimal time in whole numbers. Each
 * integer conversion multiplies first in 128 bits and divides once at the end, so only that
 * division rounds. In 64 bits, counts times a billion would overflow after about two hours of
 * show.
 */
#include "music/time_units.h"

namespace dawn {
namespace {

__extension__ using Int128 = __int128;

constexpr std::int64_t kPitCountsPerMusicTick = PitCounts(MusicTicks(1)).count();
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

// Division in C++ truncates towards zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -3, then -4. The quotient itself must fit 64 bits.
std::int64_t FloorDiv(Int128 a, Int128 b) {
  Int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<std::int64_t>(q);
}

std::int64_t CeilDiv(Int128 a, Int128 b) { return -FloorDiv(-a, b); }

}  // namespace

double TicksToSeconds(std::int64_t ticks) { return Seconds(MusicTicks(ticks)).count(); }

std::chrono::microseconds MicrosecondsOfTicks(MusicTicks ticks) {
  const Int128 scaled = static_cast<Int128>(PitCounts(ticks).count()) * kMicrosecondsPerSecond;
  // Adding half the divisor before flooring rounds to nearest: one tick is 1716.42 microseconds
  // and gives 1716.
  return std::chrono::microseconds(FloorDiv(scaled + kPitHz / 2, kPitHz));
}

std::chrono::nanoseconds ToNanoseconds(PitCounts counts) {
  return std::chrono::nanoseconds(
      FloorDiv(static_cast<Int128>(counts.count()) * kNanosecondsPerSecond, kPitHz));
}

PitCounts FloorToPitCounts(std::chrono::nanoseconds duration) {
  return PitCounts(FloorDiv(static_cast<Int128>(duration.count()) * kPitHz, kNanosecondsPerSecond));
}

Samples SampleRate::SampleOf(MusicTicks tick) const {
  return Samples(FloorDiv(static_cast<Int128>(tick.count()) * kPitCountsPerMusicTick * hz_, kPitHz));
}

MusicTicks SampleRate::TickAtOrAfter(Samples sample) const {
  // Smallest n with n * 2048 * rate >= sample * PIT.
  return MusicTicks(CeilDiv(static_cast<Int128>(sample.count()) * kPitHz,
                            static_cast<Int128>(kPitCountsPerMusicTick) * hz_));
}

PitCounts SampleRate::CountsAtOrAfter(Samples sample) const {
  // Rounding up never lands before the sample: at 44,100 Hz sample 1 falls at 27.06 counts and
  // gives 28.
  return PitCounts(CeilDiv(static_cast<Int128>(sample.count()) * kPitHz, hz_));
}

std::chrono::nanoseconds SampleRate::FloorNanosecondsOf(Samples samples) const {
  return std::chrono::nanoseconds(
      FloorDiv(static_cast<Int128>(samples.count()) * kNanosecondsPerSecond, hz_));
}

Samples SampleRate::ScaledFloor(std::int64_t count, std::int64_t num, std::int64_t den) const {
  return Samples(FloorDiv(static_cast<Int128>(count) * num * hz_, den));
}

}  // namespace dawn
