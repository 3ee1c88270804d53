#pragma once

// The show on simulated time: the hosts' own services, note timer, pause code
// and output wiring on a SimulatedClock, noting when each request returns,
// each pause ends, each entry starts and the show ends, and each screen the
// program presents (whenever it is about to wait) with its music tick. A
// whole show runs in milliseconds and gives the same timeline every time:
// the recordings are made from it, and the tests and the benchmarks compare
// the live program with it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/show_output.h"
#include "music/clocked_music_services.h"
#include "music/music_services.h"
#include "music/note_queue.h"
#include "music/note_timer.h"
#include "music/simulated_clock.h"
#include "music/simulated_device.h"
#include "music/time_source.h"
#include "music/time_units.h"
#include "screen/text_screen.h"

namespace dawn {

// What a simulated show did, in music ticks from the start.
struct MusicTimeline {
  std::vector<std::int64_t> request_return_ticks;  // one per PlayMusic, in call order
  std::vector<EntryStart> entry_starts;            // every entry, when it started to sound
  std::vector<std::int64_t> pause_end_ticks;       // one per SleepSeconds, in call order
  std::int64_t end_tick = -1;                      // EndProgram's tick, -1 if not reached
};

struct PresentedPicture {
  TextScreen screen;
  std::int64_t due_tick = 0;
};

struct PresentedShow {
  // A picture presented again unchanged is noted once, at its first presentation.
  std::vector<PresentedPicture> pictures;
  MusicTimeline timeline;
  std::vector<std::string_view> music;  // the music strings in the order they are played
};

// One thread only. A wait that could never end throws std::logic_error
// naming the call that waited.
class SimulatedShow final : public MusicServices, private ShowOutput {
 public:
  // Without `sound` the clock is the note timer's source; with it a sound
  // device on simulated time (SimulatedDevice) at that rate.
  explicit SimulatedShow(std::optional<SampleRate> sound = std::nullopt);

  // The services as the show calls them. EndProgram stops the sound and
  // notes the tick; it does not end the process.
  void PlayMusic(std::string_view music) override;
  void SleepSeconds(std::int32_t seconds) override;
  void EndProgram() override;

  // Runs `program` on the show's screen and these services.
  void Run(const ShowProgram& program = RunShowSequence) { program(screen_, *this); }
  TextScreen& screen() { return screen_; }

  // A key pressed at music tick `tick` ends the pause running then.
  void PressKeyAt(std::int64_t tick) { clock_.PressKeyAt(TimeOfTick(MusicTicks(tick))); }

  // As of now.
  std::int64_t now_ticks() { return MusicTickAt(clock_.Now()).count(); }
  const PlayerState& state() const { return services_.state(); }
  const NoteQueue& queue() { return timer_.QueueNow(); }
  // Every entry taken so far, in order.
  const std::vector<EntryStart>& entry_starts();
  MusicTimeline timeline();
  PresentedShow presented();

  // With sound: renders on, the clock with it, until `count` samples are
  // out, and returns every sample rendered from the stream's sample 0.
  const std::vector<float>& RenderUntil(Samples count);

 private:
  void Present(const TextScreen& screen) override;
  void StartSound() override {}
  void End(const TextScreen& screen) override;

  SimulatedClock clock_;
  NoteTimer timer_{clock_};
  std::optional<SimulatedDevice> device_;
  TextScreen screen_;
  ClockedMusicServices services_;
  std::vector<PresentedPicture> pictures_;
  std::vector<std::string_view> music_;
  std::vector<EntryStart> entry_starts_;
  std::vector<std::int64_t> request_return_ticks_;
  std::vector<std::int64_t> pause_end_ticks_;
  std::int64_t end_tick_ = -1;
};

// The whole show, run from its cues; each picture's due time is a music tick.
PresentedShow PresentShow();
// The opening picture, as the show presents it before its first note.
TextScreen OpeningPicture();

// After EndProgram the live sound device plays one more buffer, so the tone
// that was cut fades out instead of stopping mid-cycle, and only then is the
// terminal restored. The recordings keep this much of it: the synth's fade
// and latency fit well inside.
inline constexpr std::chrono::microseconds kSoundStop(10'000);

// The moment the show ends, in microseconds from music tick 0 (when the
// opening picture is presented): its sound has stopped and the terminal is
// reset. For a timeline that never reached EndProgram, the end of its last
// entry stands for it.
std::int64_t ShowEndMicroseconds(const MusicTimeline& timeline);

// The tune as the show plays it on a sound device of simulated time: the
// host's player (NoteTimer::Render, at the hosts' buffer size) with the tone
// stopped at EndProgram and faded for kSoundStop, as the live device fades
// it. Sample 0 is music tick 0 (the synth's latency taken out); the length
// is ShowEndMicroseconds.
std::vector<std::int16_t> ShowSamples(SampleRate rate);

}  // namespace dawn
