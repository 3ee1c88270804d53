#include "music/note_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/host_clock.h"
#include "music/clock.h"
#include "music/clocked_music_services.h"
#include "music/simulated_music.h"
#include "music/square_synth.h"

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

// A sound device whose callbacks a test makes by hand on simulated time,
// one buffer apart.
struct HandDrivenDevice {
  static constexpr int kRateHz = 48'000;
  explicit HandDrivenDevice(std::int64_t frames)
      : buffer_counts(frames * kPitHz / kRateHz), buffer(static_cast<std::size_t>(frames)) {
    timer.UseDevice(kRateHz, frames);
  }
  void Callback() {
    clock.WaitForKeyUntil(callback_counts);
    timer.Render(synth, buffer);
    callback_counts += buffer_counts;
  }

  const std::int64_t buffer_counts;
  SimulatedClock clock;
  NoteTimer timer{clock};
  SquareSynth synth{kRateHz};
  std::vector<float> buffer;
  std::int64_t callback_counts = 0;  // when the next callback comes
};

// The device as the timer's time source, its callbacks made by hand on
// simulated time: a place in the queue is seen free only once the entry
// taken there is heard, one buffer after its callback.
TEST(DeviceTimer, APlaceIsFreedWhenTheTakenEntryIsHeardNotWhenItIsRendered) {
  constexpr int kRateHz = HandDrivenDevice::kRateHz;
  constexpr std::int64_t kFrames = 2048;
  HandDrivenDevice device(kFrames);
  SimulatedClock& clock = device.clock;
  NoteTimer& timer = device.timer;
  const std::int64_t kBufferCounts = device.buffer_counts;
  // Steady callbacks, one buffer apart, to lock the sample-to-time map.
  for (int i = 0; i < 8; ++i) device.Callback();

  for (int i = 0; i < 38; ++i) timer.Add({440, 10});  // 10 ticks: 17 ms, 819 samples
  ASSERT_TRUE(timer.Full());
  timer.Start();  // the first entry starts sounding, from the next callback
  timer.Add({440, 10});
  ASSERT_TRUE(timer.Full());
  const std::int64_t start_sample = timer.rendered_samples();
  // The first entry sounds from the first tick of the next buffer; the
  // second is taken ten ticks later, within the same buffer.
  const std::int64_t first_tick = TickAtOrAfterSample(start_sample, kRateHz);
  const std::int64_t take_sample = SampleOfTick(first_tick + 10, kRateHz);
  ASSERT_LT(take_sample, start_sample + kFrames);
  const std::int64_t rendered_at = device.callback_counts;
  device.Callback();
  EXPECT_TRUE(timer.Full()) << "rendered, not yet heard";
  // Heard one buffer after the callback that rendered it.
  const std::int64_t second_heard =
      rendered_at + kBufferCounts + (take_sample - start_sample) * kPitHz / kRateHz;
  clock.WaitForKeyUntil(second_heard - 50);
  EXPECT_TRUE(timer.Full()) << "freed before the take was heard";
  clock.WaitForKeyUntil(second_heard + 50);
  EXPECT_FALSE(timer.Full()) << "not freed once the take was heard";
}

// Ctrl-Z between two callbacks: after fg the device's next callback comes as
// long after the resume as it was still due at the stop, so the stream goes
// on with its phase and the sample-to-time map stays locked.
TEST(DeviceTimer, AfterAStopTheNextCallbackKeepsThePhaseItHad) {
  HandDrivenDevice device(1024);
  SimulatedClock& clock = device.clock;
  NoteTimer& timer = device.timer;
  const std::int64_t kBufferCounts = device.buffer_counts;
  for (int i = 0; i < 8; ++i) device.Callback();
  const std::int64_t callback_counts = device.callback_counts;
  const std::int64_t stopped_counts = callback_counts - kBufferCounts * 3 / 4;
  clock.WaitForKeyUntil(stopped_counts);
  timer.PauseDevice(true);
  const std::int64_t resumed_counts = stopped_counts + 10 * kPitHz;
  clock.WaitForKeyUntil(resumed_counts);
  timer.PauseDevice(false);
  timer.WaitWhileDevicePaused();
  const std::int64_t due_counts = resumed_counts + (callback_counts - stopped_counts);
  EXPECT_NEAR(static_cast<double>(clock.NowCounts()), static_cast<double>(due_counts),
              kPitHz / 10'000.0);
}

// A live device renders ahead of what is heard: a stop cannot reach back
// into what it has rendered, so it discards the queue at once and the next
// buffer fades from its first sample, wherever the ticks fall.
TEST(DeviceTimer, AStopOnADeviceThatRendersAheadDiscardsTheQueueAtOnce) {
  HandDrivenDevice device(1000);  // buffers that do not end on a tick
  NoteTimer& timer = device.timer;
  for (int i = 0; i < 4; ++i) device.Callback();
  for (int i = 0; i < 10; ++i) timer.Add({440, 100});
  timer.Start();
  for (int i = 0; i < 4; ++i) device.Callback();
  ASSERT_TRUE(timer.QueueNow().playing());
  device.clock.WaitForKeyUntil(device.callback_counts - device.buffer_counts / 2);
  timer.StopSound();
  EXPECT_FALSE(timer.QueueNow().playing());
  EXPECT_EQ(timer.QueueNow().size(), 0u);
}

TEST(DeviceTimer, ALostDeviceHandsOverToTheClockAtTheTickItHadReached) {
  constexpr int kRateHz = 48'000;
  SimulatedClock clock;
  NoteTimer timer(clock);
  timer.UseDevice(kRateHz, 2048);
  SquareSynth synth(kRateHz);
  std::vector<float> buffer(2048);
  for (int i = 0; i < 38; ++i) timer.Add({440, 100});
  timer.Start();
  timer.Render(synth, buffer);
  timer.LoseDevice();
  EXPECT_TRUE(timer.device_lost());
  // The clock takes entries on: the queue plays out by the clock's deadlines.
  EXPECT_TRUE(timer.Playing());
  timer.WaitUntilPlayedOut();
  EXPECT_FALSE(timer.Playing());
  EXPECT_GE(clock.NowCounts(), 37 * 100 * kPitCountsPerMusicTick);
  EXPECT_LE(clock.NowCounts(), 38 * 100 * kPitCountsPerMusicTick);
  // A device lost for good stays silent.
  timer.Render(synth, buffer);
  for (const float sample : buffer) ASSERT_EQ(sample, 0.0f);
}

}  // namespace
}  // namespace dawn
