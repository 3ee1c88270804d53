#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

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

// The show's time line, in PIT counts: what the note timer and the pauses wait
// on. Time advances only while the show runs: on the host the steady clock
// less the time spent stopped (Ctrl-Z), in tests a count that moves only when
// the show waits.
class Clock {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  virtual ~Clock() = default;
  virtual std::int64_t NowCounts() = 0;
  // Called with `lock` held, which it may release while waiting: waits until
  // `deadline_counts` (kNever: no deadline) or until `changed` is signalled.
  // It may return early; callers look again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         std::int64_t deadline_counts) = 0;
  // A pause: waits until `deadline_counts`, or until a key is pressed after
  // the call began. True when a key ended it.
  virtual bool WaitForKeyUntil(std::int64_t deadline_counts) = 0;
};

// The first music tick at or after `pit_counts`.
std::int64_t MusicTickAtOrAfter(std::int64_t pit_counts);

}  // namespace dawn
