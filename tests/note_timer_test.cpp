#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "music/clock.h"
#include "music/clocked_music_services.h"
#include "music/host_clock.h"
#include "music/note_timer.h"
#include "music/simulated_music.h"

namespace dawn {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

std::chrono::nanoseconds TicksToDuration(std::int64_t ticks) {
  return PitCountsToDuration(ticks * kPitCountsPerMusicTick);
}

// The note timer on the host's steady clock, as without a sound device.
struct SteadyTimer {
  HostClock clock{-1};
  NoteTimer output{clock};
  ClockedMusicServices player{clock, output};
};

TEST(SteadyTimer, PacesAFullQueueOnTheSteadyClock) {
  SteadyTimer steady;
  auto& [clock, output, player] = steady;
  player.PlayMusic("MB");
  // 40 entries of 3 ticks (5.1 ms): the 39th finds the queue full and starts it...
  const auto start = SteadyClock::now();
  for (int i = 0; i < 40; ++i) output.Add({i % 2 ? 0u : 440u, 3});
  output.Start();
  output.WaitUntilPlayedOut();
  const auto played = SteadyClock::now() - start;
  // ...and all of it plays out in 40 * 3 ticks, never sooner.
  EXPECT_GE(played, TicksToDuration(40 * 3));
  EXPECT_LT(played, TicksToDuration(40 * 3) + milliseconds(500));
  EXPECT_FALSE(output.Playing());
}

TEST(SteadyTimer, RequestsReturnWhenTheSimulationSays) {
  // At L64 each note is one entry of 6 ticks (10 ms): 120 entries, 1.2 s.
  const std::string_view strings[] = {
      "T255L64MB", "CDEFGABCDEFGABCDEFGABCDEFGABCD", "EFGABCDEFGABCDEFGABCDEFGABCDEF",
      "GABCDEFGABCDEFGABCDEFGABCDEFGA", "BCDEFGABCDEFGABCDEFGABCDEFGABC"};
  const MusicTimeline timeline = SimulateMusic(strings);

  SteadyTimer steady;
  auto& player = steady.player;
  const auto start = SteadyClock::now();
  for (std::size_t i = 0; i < std::size(strings); ++i) {
    SCOPED_TRACE(i);
    player.PlayMusic(strings[i]);
    const auto returned = SteadyClock::now() - start;
    const auto expected = TicksToDuration(timeline.request_return_ticks[i]);
    EXPECT_GE(returned, expected - milliseconds(2));
    EXPECT_LT(returned, expected + milliseconds(100));
  }
}

TEST(SteadyTimer, ForegroundRequestReturnsWhenPlayedOut) {
  SteadyTimer steady;
  auto& [clock, output, player] = steady;
  const auto start = SteadyClock::now();
  player.PlayMusic("T255L16CDEC");  // q = 23 units: 4 * (30 + 3) ticks, 227 ms
  const auto played = SteadyClock::now() - start;
  EXPECT_FALSE(output.Playing());
  EXPECT_GE(played, TicksToDuration(4 * 33));
  EXPECT_LT(played, TicksToDuration(4 * 33) + milliseconds(500));
}

TEST(SteadyTimer, StopSoundFromAnotherThreadWakesAWaiterAndIsIdempotent) {
  SteadyTimer steady;
  auto& output = steady.output;
  for (int i = 0; i < 38; ++i) output.Add({440, 10'000});  // 17 s each
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(50));
    output.StopSound();
  });
  std::thread second_stopper([&] {
    std::this_thread::sleep_for(milliseconds(50));
    output.StopSound();
  });
  const auto start = SteadyClock::now();
  output.Add({440, 10});  // full: waits until the stop
  output.WaitUntilPlayedOut();
  EXPECT_LT(SteadyClock::now() - start, milliseconds(2000));
  stopper.join();
  second_stopper.join();
  EXPECT_FALSE(output.Playing());
  EXPECT_FALSE(output.Full());
  output.Add({440, 10});  // queues nothing after the stop
  output.Start();
  EXPECT_FALSE(output.Playing());
}

}  // namespace
}  // namespace dawn
