/*
 * Checks how many system ticks a pause lasts and the show time at which it ends.
 */
#include "music/pause.h"

#include <gtest/gtest.h>

#include "music/time_units.h"

namespace dawn {
namespace {

TEST(Pause, LastsEighteenTicksASecondPlusAFifthRoundedToNearest) {
  struct Case {
    std::int32_t seconds;
    std::int64_t ticks;
  };
  // Three seconds are 54 ticks plus 0.6, rounded to 55; two are 36 plus 0.4, which stays 36.
  // Negative seconds give none.
  const Case cases[] = {{1, 18}, {2, 36}, {3, 55},
                        {4, 73}, {5, 91}, {10, 182},
                        {0, 0},  {-3, 0}, {2'147'483'647, 18LL * 2'147'483'647 + 429'496'729}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(PauseSystemTicks(c.seconds), SystemTicks(c.ticks));
  }
}

TEST(Pause, CountsFromTheNextTickOfTheFixedGrid) {
  const auto at = [](PitCounts counts) { return ShowTime(counts); };
  const PitCounts tick = SystemTicks(1);
  // Even from exactly on a tick the count begins at the next one: 1 + 55 ticks from 0. Zero
  // seconds returns the given time unaligned.
  EXPECT_EQ(PauseDeadline(at(PitCounts(0)), 3), at(56 * tick));
  EXPECT_EQ(PauseDeadline(at(PitCounts(1)), 3), at(56 * tick));
  EXPECT_EQ(PauseDeadline(at(tick - PitCounts(1)), 1), at(19 * tick));
  EXPECT_EQ(PauseDeadline(at(tick), 1), at(20 * tick));
  EXPECT_EQ(PauseDeadline(at(PitCounts(12345)), 0), at(PitCounts(12345)));
}

}  // namespace
}  // namespace dawn
