#include "music/simulated_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/simulated_show.h"
#include "music/clock.h"
#include "music/clocked_music_services.h"
#include "music/note_timer.h"

namespace dawn {
namespace {

// One note, a pause long enough for the queue to run dry, a long note that
// EndProgram cuts off: the host's player on a simulated device sounds each
// entry from the sample of the tick the clock gives it, and stops at the end.
TEST(SimulatedDevice, SoundsEachEntryFromItsTickAfterAGapAndTheEndCutsItOff) {
  const auto show = [](MusicServices& music) {
    music.PlayMusic("T120L4MBO3C");
    music.SleepSeconds(1);
    music.PlayMusic("L1E");
    music.SleepSeconds(1);
    music.EndProgram();
  };
  SimulatedShow clocked;
  show(clocked);
  const MusicTimeline timeline = clocked.timeline();
  ASSERT_EQ(timeline.entry_starts.size(), 3u);  // the long note's silence never starts
  const std::int64_t gap_tick =
      timeline.entry_starts[1].tick + timeline.entry_starts[1].entry.duration_ticks;
  const std::int64_t second_tick = timeline.entry_starts[2].tick;
  ASSERT_GT(second_tick, gap_tick) << "the queue did not run dry";
  ASSERT_LT(timeline.end_tick, second_tick + timeline.entry_starts[2].entry.duration_ticks)
      << "the end does not cut the note";

  // The host's services and note timer on a simulated device.
  const SampleRate rate(48'000);
  const std::int64_t after_end = rate.hz() / 10;
  SimulatedClock clock;
  NoteTimer timer(clock);
  SimulatedDevice device(clock, timer, rate);
  ClockedMusicServices services(clock, timer);
  show(services);
  EXPECT_EQ(clock.Now(), TimeOfTick(MusicTicks(timeline.end_tick)));
  const auto at = [&](std::int64_t tick) { return rate.SampleOf(MusicTicks(tick)).count(); };
  device.RenderUntil(Samples(at(timeline.end_tick) + after_end));
  const std::vector<float>& samples = device.samples();
  const auto loud = [&](std::int64_t from_tick_sample, std::int64_t to_tick_sample) {
    float peak = 0;
    for (std::int64_t i = from_tick_sample; i < to_tick_sample; ++i) {
      peak = std::max(peak, std::abs(samples[static_cast<std::size_t>(i)]));
    }
    return peak;
  };
  const std::int64_t ms = rate.hz() / 1000;
  const std::int64_t first_end = timeline.entry_starts[0].entry.duration_ticks;
  EXPECT_GT(loud(2 * ms, at(first_end) - 2 * ms), 0.2f);
  EXPECT_EQ(loud(at(first_end) + 2 * ms, at(second_tick) - 2 * ms), 0.0f);
  EXPECT_GT(loud(at(second_tick) + 2 * ms, at(timeline.end_tick) - 2 * ms), 0.2f);
  EXPECT_EQ(loud(at(timeline.end_tick) + 2 * ms, at(timeline.end_tick) + after_end), 0.0f);
}

}  // namespace
}  // namespace dawn
