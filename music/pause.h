#pragma once

#include <cstdint>

namespace dawn {

// SleepSeconds(n) lasts 18n + n/5 (rounded to nearest) ticks of the 18.2 Hz
// system clock; none for n <= 0.
std::int64_t PauseSystemTicks(std::int32_t seconds);

// When a pause asked for at `now_counts` ends: PauseSystemTicks(seconds) ticks
// counted from the next system tick, in PIT counts on the grid from 0. A pause of
// no ticks ends at once (returns now_counts).
std::int64_t PauseDeadlineCounts(std::int64_t now_counts, std::int32_t seconds);

}  // namespace dawn
