// Labels: threaded (its cases start threads: the ThreadSanitizer tree runs them)
#include "music/note_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/host_clock.h"
#include "music/clock.h"
#include "music/clocked_music_services.h"
#include "music/simulated_clock.h"
#include "music/square_synth.h"
#include "testing/simulated_music.h"

namespace dawn {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

std::chrono::nanoseconds TicksToDuration(std::int64_t ticks) {
  return ToNanoseconds(MusicTicks(ticks));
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
  const MusicTimeline timeline = testing::SimulateMusic(strings);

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
  static constexpr SampleRate kRate{48'000};
  explicit HandDrivenDevice(std::int64_t frames)
      : buffer_length(kRate.CountsAtOrAfter(Samples(frames))),
        buffer(static_cast<std::size_t>(frames)) {
    timer.UseDevice(kRate, Samples(frames));
  }
  void Callback() {
    clock.WaitForKeyUntil(next_callback);
    timer.Render(synth, buffer);
    next_callback += buffer_length;
  }

  const PitCounts buffer_length;
  SimulatedClock clock;
  NoteTimer timer{clock};
  SquareSynth synth{kRate.hz()};
  std::vector<float> buffer;
  ShowTime next_callback{};
};

// A place in the queue is seen free only once the entry taken there is
// heard, one buffer after its callback (the device's latency), on the
// callbacks' phase as they come now.
void ExpectAPlaceFreedWhenItsTakeIsHeard(HandDrivenDevice& device) {
  constexpr SampleRate kRate = HandDrivenDevice::kRate;
  const Samples frames(static_cast<std::int64_t>(device.buffer.size()));
  SimulatedClock& clock = device.clock;
  NoteTimer& timer = device.timer;
  for (int i = 0; i < 38; ++i) timer.Add({440, 10});  // 10 ticks: 17 ms, 819 samples
  ASSERT_TRUE(timer.Full());
  timer.Start();  // the first entry starts sounding, from the next callback
  timer.Add({440, 10});
  ASSERT_TRUE(timer.Full());
  const Samples start_sample = timer.rendered_samples();
  // The first entry sounds from the first tick of the next buffer; the
  // second is taken ten ticks later, within the same buffer.
  const MusicTicks first_tick = kRate.TickAtOrAfter(start_sample);
  const Samples take_sample = kRate.SampleOf(first_tick + MusicTicks(10));
  ASSERT_LT(take_sample, start_sample + frames);
  const ShowTime rendered_at = device.next_callback;
  device.Callback();
  EXPECT_TRUE(timer.Full()) << "rendered, not yet heard";
  // Heard one buffer after the callback that rendered it.
  const ShowTime second_heard =
      rendered_at + device.buffer_length + kRate.CountsAtOrAfter(take_sample - start_sample);
  clock.WaitForKeyUntil(second_heard - PitCounts(50));
  EXPECT_TRUE(timer.Full()) << "freed before the take was heard";
  clock.WaitForKeyUntil(second_heard + PitCounts(50));
  EXPECT_FALSE(timer.Full()) << "not freed once the take was heard";
}

// The device as the timer's time source, its callbacks made by hand on
// simulated time.
TEST(DeviceTimer, APlaceIsFreedWhenTheTakenEntryIsHeardNotWhenItIsRendered) {
  HandDrivenDevice device(2048);
  // Steady callbacks, one buffer apart, to lock the sample-to-time map.
  for (int i = 0; i < 8; ++i) device.Callback();
  ExpectAPlaceFreedWhenItsTakeIsHeard(device);
}

// A device that comes back late after fg (its sound server took a while)
// has a new phase: the sample-to-time map is learnt afresh, so a take is
// still freed when it is heard, not a fifth of a second early.
TEST(DeviceTimer, ADeviceThatComesBackLateAfterAStopIsHeardOnItsNewPhase) {
  HandDrivenDevice device(2048);
  for (int i = 0; i < 8; ++i) device.Callback();
  // A stop the show's clock does not count, as on the host.
  device.timer.PauseDevice(true);
  device.timer.PauseDevice(false);
  device.timer.WaitWhileDevicePaused();
  device.next_callback = device.clock.Now() + FloorToPitCounts(milliseconds(200));
  device.Callback();
  ExpectAPlaceFreedWhenItsTakeIsHeard(device);
}

// Ctrl-Z between two callbacks: after fg the device's next callback comes as
// long after the resume as it was still due at the stop, so the stream goes
// on with its phase and the sample-to-time map stays locked.
TEST(DeviceTimer, AfterAStopTheNextCallbackKeepsThePhaseItHad) {
  HandDrivenDevice device(1024);
  SimulatedClock& clock = device.clock;
  NoteTimer& timer = device.timer;
  for (int i = 0; i < 8; ++i) device.Callback();
  const ShowTime callback_due = device.next_callback;
  const ShowTime stopped = callback_due - device.buffer_length * 3 / 4;
  clock.WaitForKeyUntil(stopped);
  timer.PauseDevice(true);
  const ShowTime resumed = stopped + std::chrono::seconds(10);
  clock.WaitForKeyUntil(resumed);
  timer.PauseDevice(false);
  timer.WaitWhileDevicePaused();
  const ShowTime due = resumed + (callback_due - stopped);
  EXPECT_LE(std::chrono::abs(clock.Now() - due), std::chrono::microseconds(100));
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
  device.clock.WaitForKeyUntil(device.next_callback - device.buffer_length / 2);
  timer.StopSound();
  EXPECT_FALSE(timer.QueueNow().playing());
  EXPECT_EQ(timer.QueueNow().size(), 0u);
}

TEST(DeviceTimer, ALostDeviceHandsOverToTheClockAtThePaceItWasHeard) {
  constexpr SampleRate kRate(48'000);
  constexpr Samples kLatency(2048);
  SimulatedClock clock;
  NoteTimer timer(clock);
  timer.UseDevice(kRate, kLatency);
  SquareSynth synth(kRate.hz());
  std::vector<float> buffer(2048);
  for (int i = 0; i < 38; ++i) timer.Add({440, 100});
  timer.Start();
  timer.Render(synth, buffer);
  timer.LoseDevice();
  EXPECT_TRUE(timer.device_lost());
  // The clock takes entries on: the queue plays out by the clock's deadlines,
  // as it would have been heard, from its start a latency after the callback.
  EXPECT_TRUE(timer.Playing());
  timer.WaitUntilPlayedOut();
  EXPECT_FALSE(timer.Playing());
  const ShowTime heard_start = ShowTime(kRate.CountsAtOrAfter(kLatency));
  EXPECT_GE(clock.Now(), heard_start + MusicTicks(38 * 100 - 1));
  EXPECT_LE(clock.Now(), heard_start + MusicTicks(38 * 100 + 1));
  // Music started afresh lasts its ticks from now.
  const ShowTime restart = clock.Now();
  timer.Add({440, 100});
  timer.Start();
  timer.WaitUntilPlayedOut();
  EXPECT_EQ(clock.Now() - restart, MusicTicks(100));
  // A device lost for good stays silent.
  timer.Render(synth, buffer);
  for (const float sample : buffer) ASSERT_EQ(sample, 0.0f);
}

// A device that says itself when its samples are heard (a sound server's
// stream, 200 ms ahead of what is heard): the music's start is waited for
// until it is heard, and a place is freed when its take is heard by those
// readings, not by when the callbacks came.
TEST(DeviceTimer, ATimedDevicesStartAndTakesAreHeardWhenItsReadingsSay) {
  constexpr SampleRate kRate(48'000);
  const Samples ahead = kRate.SamplesIn(std::chrono::milliseconds(200));
  SimulatedClock clock;
  NoteTimer timer(clock);
  timer.UseTimedDevice(kRate);
  SquareSynth synth(kRate.hz());
  std::vector<float> buffer(static_cast<std::size_t>(ahead.count()));
  timer.Render(synth, buffer);  // silence: nothing queued yet
  const Samples first = timer.rendered_samples() - ahead;
  // The stream's sample `first` is heard now.
  timer.Observe(first, clock.Now());
  for (int i = 0; i < 38; ++i) timer.Add({440, 10});
  const ShowTime before = clock.Now();
  timer.StartAndWaitUntilHeard();
  // The start falls on the first tick not yet rendered, 200 ms ahead.
  const ShowTime heard_start = before + kRate.CountsAtOrAfter(ahead);
  EXPECT_GE(clock.Now(), heard_start);
  EXPECT_LE(clock.Now(), heard_start + MusicTicks(1));
  timer.Add({440, 10});  // the place the start left
  ASSERT_TRUE(timer.Full());
  // The first entry's end, rendered now, is heard 200 ms later by the
  // readings, however soon the next callback comes.
  timer.Render(synth, buffer);
  const ShowTime first_end_heard = heard_start + MusicTicks(10);
  clock.WaitForKeyUntil(first_end_heard - PitCounts(100));
  EXPECT_TRUE(timer.Full()) << "freed before its take was heard";
  clock.WaitForKeyUntil(first_end_heard + PitCounts(100) + MusicTicks(1));
  EXPECT_FALSE(timer.Full()) << "not freed once its take was heard";
}

}  // namespace
}  // namespace dawn
