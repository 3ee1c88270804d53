#pragma once

#include <cstdint>

#include "music/time_units.h"

namespace dawn {

// SleepSeconds(n) lasts 18n + n/5 (rounded to nearest) ticks of the 18.2 Hz
// system clock; none for n <= 0.
SystemTicks PauseSystemTicks(std::int32_t seconds);

// When a pause asked for at `now` ends: PauseSystemTicks(seconds) ticks
// counted from the next system tick. A pause of no ticks ends at once
// (returns `now`).
ShowTime PauseDeadline(ShowTime now, std::int32_t seconds);

}  // namespace dawn
