#pragma once

// The show's units of time, and every conversion between them. Every time
// base is a count of the programmable interval timer's input clock
// (1,193,182 Hz): the music timer ticks every 2048 counts, the 18.2 Hz system
// clock every 65,536. A sound stream counts samples at a rate known only at
// run time, so samples are their own type and meet time only through a
// SampleRate.
#include <chrono>
#include <compare>
#include <cstdint>
#include <ratio>
#include <type_traits>

namespace dawn {

inline constexpr std::int64_t kPitHz = 1'193'182;

using PitCounts = std::chrono::duration<std::int64_t, std::ratio<1, kPitHz>>;
using MusicTicks = std::chrono::duration<std::int64_t, std::ratio<2048, kPitHz>>;
using SystemTicks = std::chrono::duration<std::int64_t, std::ratio<65'536, kPitHz>>;
using Seconds = std::chrono::duration<double>;

// The show's time line, as the Clock keeps it: PIT counts from the start of
// the 18.2 Hz grid. Time stands still while the process is stopped.
struct ShowClock {
  using rep = std::int64_t;
  using period = PitCounts::period;
  using duration = PitCounts;
  using time_point = std::chrono::time_point<ShowClock, PitCounts>;
  static constexpr bool is_steady = true;
};
using ShowTime = ShowClock::time_point;

// A moment as a music tick, rounded down; and a tick's moment. Music tick 0
// is the clock's start.
constexpr MusicTicks MusicTickAt(ShowTime time) {
  return std::chrono::floor<MusicTicks>(time.time_since_epoch());
}
constexpr ShowTime TimeOfTick(MusicTicks tick) { return ShowTime(tick); }

// The first system tick strictly after `time`, on the grid from the clock's start.
constexpr ShowTime NextSystemTick(ShowTime time) {
  return ShowTime(std::chrono::floor<SystemTicks>(time.time_since_epoch()) + SystemTicks(1));
}

double TicksToSeconds(std::int64_t ticks);
// Rounded to the nearest microsecond.
std::chrono::microseconds MicrosecondsOfTicks(MusicTicks ticks);

// Exact, rounded down, without overflow for any count.
std::chrono::nanoseconds ToNanoseconds(PitCounts counts);
PitCounts FloorToPitCounts(std::chrono::nanoseconds duration);

// A place in a sample stream (from its sample 0) or a stretch of one.
class Samples {
 public:
  constexpr Samples() = default;
  constexpr explicit Samples(std::int64_t count) : count_(count) {}
  constexpr std::int64_t count() const { return count_; }

  constexpr Samples& operator+=(Samples other) {
    count_ += other.count_;
    return *this;
  }
  constexpr Samples& operator-=(Samples other) {
    count_ -= other.count_;
    return *this;
  }
  friend constexpr Samples operator+(Samples a, Samples b) { return a += b; }
  friend constexpr Samples operator-(Samples a, Samples b) { return a -= b; }
  friend constexpr auto operator<=>(Samples, Samples) = default;

 private:
  std::int64_t count_ = 0;
};

// A stream's rate, and where its samples fall in time, the stream's sample 0
// being music tick 0.
class SampleRate {
 public:
  constexpr explicit SampleRate(int hz) : hz_(hz) {}
  constexpr int hz() const { return hz_; }

  // The first sample at or after music tick `tick`: floor(tick * 2048 * rate / 1,193,182).
  Samples SampleOf(MusicTicks tick) const;
  // The first music tick whose sample is at or after `sample`.
  MusicTicks TickAtOrAfter(Samples sample) const;
  // The first PIT count at or after `sample`'s time.
  PitCounts CountsAtOrAfter(Samples sample) const;
  // How many whole samples `duration` holds: floor(duration * rate), exactly.
  template <typename Rep, typename Period>
  Samples SamplesIn(std::chrono::duration<Rep, Period> duration) const {
    static_assert(std::is_integral_v<Rep>, "a count of whole units");
    return ScaledFloor(duration.count(), Period::num, Period::den);
  }
  Seconds DurationOf(Samples samples) const {
    return Seconds(static_cast<double>(samples.count()) / hz_);
  }
  // Exact, rounded down.
  std::chrono::nanoseconds FloorNanosecondsOf(Samples samples) const;

  friend constexpr bool operator==(SampleRate, SampleRate) = default;

 private:
  // floor(count * num * rate / den), without overflow.
  Samples ScaledFloor(std::int64_t count, std::int64_t num, std::int64_t den) const;

  int hz_;
};

}  // namespace dawn
