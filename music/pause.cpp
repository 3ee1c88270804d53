/*
 * Turns a pause in whole seconds into a deadline in PIT counts.
 */
#include "music/pause.h"

#include "music/clock.h"

namespace dawn {

std::int64_t PauseSystemTicks(std::int32_t seconds) {
  if (seconds <= 0) return 0;
  const std::int64_t n = seconds;
  // Adding 2 before the division rounds n/5 to nearest: 3 seconds give 54 + 1 = 55 ticks.
  return 18 * n + (n + 2) / 5;
}

std::int64_t PauseDeadlineCounts(std::int64_t now_counts, std::int32_t seconds) {
  const std::int64_t ticks = PauseSystemTicks(seconds);
  if (ticks == 0) return now_counts;
  return NextSystemTickCounts(now_counts) + ticks * kPitCountsPerSystemTick;
}

}  // namespace dawn
