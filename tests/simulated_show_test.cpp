#include "app/simulated_show.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string_view>

#include "music/clock.h"
#include "music/simulated_clock.h"
#include "testing/music_print.h"
#include "testing/simulated_music.h"

namespace dawn {
namespace {

// At tempo 255, octave 3: five quarter notes (10 entries), four notes and a
// rest (9 entries).
constexpr std::string_view kSetup = "T255O3MB";
constexpr std::string_view kTen = "CDEFG";
constexpr std::string_view kNine = "CDN0EF";

TEST(SimulatedMusic, FourthRequestReturnsTheMomentTheFirstEntrySounds) {
  const std::array<std::string_view, 6> strings = {kSetup, kTen, kNine, kTen, kTen, kNine};
  const MusicTimeline timeline = testing::SimulateMusic(strings);

  ASSERT_EQ(timeline.request_return_ticks.size(), 6u);
  ASSERT_GE(timeline.entry_starts.size(), 10u);
  EXPECT_EQ(timeline.entry_starts[0].tick, 0);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(timeline.request_return_ticks[static_cast<std::size_t>(i)], 0);
  }
  // The fifth request needs nine more places: it returns as the tenth entry starts.
  EXPECT_EQ(timeline.request_return_ticks[5], timeline.entry_starts[9].tick);
  EXPECT_EQ(timeline.entry_starts[9].tick, 4 * 139 + 123);
}

TEST(SimulatedMusic, RequestOnAFullQueueWaitsExactlyUntilAnEntryIsTaken) {
  SimulatedShow services;
  services.PlayMusic(kSetup);
  for (int i = 0; i < 4; ++i) services.PlayMusic(kTen);  // 40 entries
  const MusicTimeline timeline = services.timeline();
  // Entry 0 is taken when the first request ends; the 40th entry finds the
  // queue full and waits for exactly one more take.
  ASSERT_EQ(timeline.entry_starts.size(), 2u);
  EXPECT_EQ(timeline.request_return_ticks.back(), timeline.entry_starts[1].tick);
  EXPECT_EQ(timeline.entry_starts[1].tick, 123);
  EXPECT_EQ(services.queue().size(), NoteQueue::kCapacity);
}

TEST(SimulatedMusic, EntriesFollowEachOtherWithoutGaps) {
  SimulatedShow services;
  services.PlayMusic(kSetup);
  for (int i = 0; i < 8; ++i) services.PlayMusic(i % 2 ? kNine : kTen);
  services.SleepSeconds(30);  // longer than all that was queued
  const MusicTimeline timeline = services.timeline();
  ASSERT_EQ(timeline.entry_starts.size(), 76u);
  for (std::size_t i = 1; i < timeline.entry_starts.size(); ++i) {
    SCOPED_TRACE(i);
    const EntryStart& previous = timeline.entry_starts[i - 1];
    EXPECT_EQ(timeline.entry_starts[i].tick, previous.tick + previous.entry.duration_ticks);
  }
  EXPECT_FALSE(services.queue().playing());
}

TEST(SimulatedMusic, ForegroundRequestWaitsUntilTheQueueHasPlayedOut) {
  SimulatedShow services;
  services.PlayMusic("T255O3");  // still foreground, the start mode
  services.PlayMusic(kTen);
  EXPECT_EQ(services.now_ticks(), 5 * 139);
  EXPECT_FALSE(services.queue().playing());

  // Switching to foreground with music queued waits for it too.
  services.PlayMusic("MB");
  services.PlayMusic(kNine);
  services.PlayMusic("MF");
  EXPECT_EQ(services.now_ticks(), 5 * 139 + 4 * 139 + 141);
}

TEST(SimulatedMusic, QueueRunningDryStopsPlayingAndTheNextRequestStartsAfresh) {
  SimulatedShow services;
  services.PlayMusic(kSetup);
  services.PlayMusic("C");
  services.SleepSeconds(3);  // pause ends at system tick 1 + 55 = 56
  EXPECT_EQ(MusicTicks(services.now_ticks()), MusicTicks(SystemTicks(56)));
  EXPECT_FALSE(services.queue().playing());

  services.PlayMusic("D");
  const MusicTimeline timeline = services.timeline();
  ASSERT_EQ(timeline.entry_starts.size(), 3u);  // D's silence is still queued
  EXPECT_EQ(timeline.entry_starts[1].tick, 123);
  EXPECT_EQ(timeline.entry_starts[2].tick, services.now_ticks());
  EXPECT_EQ(timeline.entry_starts[2].entry.frequency_hz, 587u);
}

TEST(SimulatedMusic, MalformedRequestQueuesNothingAndKeepsTheState) {
  SimulatedShow services;
  services.PlayMusic(kSetup);
  const PlayerState before = services.state();
  EXPECT_THROW(services.PlayMusic("L2CDEX"), MusicStringError);
  EXPECT_EQ(services.state(), before);
  EXPECT_TRUE(services.queue().empty());
  EXPECT_TRUE(services.entry_starts().empty());
}

TEST(SimulatedMusic, MusicPlaysOnDuringPausesAndAKeyEndsOne) {
  SimulatedShow services;
  services.PlayMusic(kSetup);
  services.PlayMusic(kTen);
  services.PressKeyAt(300);
  services.SleepSeconds(3);
  EXPECT_EQ(services.now_ticks(), 300);
  EXPECT_EQ(services.entry_starts().size(), 5u);  // 0, 123, 139, 262, 278
  services.SleepSeconds(1);                       // the key at 300 is already waiting: full pause
  // From the system tick after the key's, 18 more.
  const SystemTicks key_system_tick = std::chrono::floor<SystemTicks>(MusicTicks(300));
  EXPECT_EQ(MusicTicks(services.now_ticks()), key_system_tick + SystemTicks(1 + 18));
}

TEST(SimulatedMusic, EndProgramCutsOffWhatIsQueued) {
  SimulatedShow services;
  services.PlayMusic(kSetup);
  services.PlayMusic(kTen);
  services.SleepSeconds(1);
  services.EndProgram();
  const MusicTimeline timeline = services.timeline();
  EXPECT_EQ(MusicTicks(timeline.end_tick), SystemTicks(1 + 18));
  EXPECT_FALSE(services.queue().playing());
  EXPECT_TRUE(services.queue().empty());
  services.PlayMusic(kTen);
  EXPECT_EQ(services.entry_starts().size(), timeline.entry_starts.size());
}

// A waiter that keeps coming back to a deadline already reached, finding
// nothing changed, would wait for ever: it fails instead, saying when.
TEST(SimulatedClock, AWaitThatCanNeverEndFailsSayingWhereTimeStood) {
  SimulatedClock clock;
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_lock lock(mutex);
  const ShowTime deadline = TimeOfTick(MusicTicks(123));
  clock.WaitUntil(lock, changed, deadline);
  ASSERT_EQ(clock.Now(), deadline);
  try {
    for (int i = 0; i < 1'000'000; ++i) clock.WaitUntil(lock, changed, deadline);
    ADD_FAILURE() << "a million waits that changed nothing went on";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("stands still at tick 123"), std::string::npos)
        << error.what();
  }
  EXPECT_THROW(clock.WaitUntil(lock, changed, Clock::kNever), std::logic_error);
}

}  // namespace
}  // namespace dawn
