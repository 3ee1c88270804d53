/*
 * Places a pause's end on the system tick grid.
 */
#include "music/pause.h"

namespace dawn {

SystemTicks PauseSystemTicks(std::int32_t seconds) {
  if (seconds <= 0) return SystemTicks(0);
  const std::int64_t n = seconds;
  // Adding 2 rounds n/5 to nearest: 3 seconds give 54 + 1 = 55.
  return SystemTicks(18 * n + (n + 2) / 5);
}

ShowTime PauseDeadline(ShowTime now, std::int32_t seconds) {
  const SystemTicks ticks = PauseSystemTicks(seconds);
  if (ticks == SystemTicks(0)) return now;
  return NextSystemTick(now) + ticks;
}

}  // namespace dawn
