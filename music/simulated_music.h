#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "music/mml.h"
#include "music/music_player.h"
#include "music/music_services.h"
#include "music/note_queue.h"
#include "music/tone_output.h"

namespace dawn {

// Simulated time. The clock is a count of music ticks (2048/1,193,182 s) from 0
// that advances only while the show waits; the 18.2 Hz system clock ticks every
// kMusicTicksPerSystemTick music ticks on the same count, its grid starting at 0.
// A whole show runs in milliseconds and gives the same timeline every time.

// One queue entry as it started to sound.
struct EntryStart {
  std::int64_t tick = 0;
  NoteEntry entry;
  friend bool operator==(const EntryStart&, const EntryStart&) = default;
};

// The music timer on the simulated clock, with the host's queue logic.
class SimulatedToneOutput final : public ToneOutput {
 public:
  void Add(const NoteEntry& entry) override;
  void Start() override;
  void WaitUntilPlayedOut() override;
  bool Full() override { return queue_.full(); }
  bool Playing() override { return queue_.playing(); }
  void StopSound() override;

  // Lets the timer run until `tick` (never backwards).
  void AdvanceTo(std::int64_t tick);

  std::int64_t now_ticks() const { return now_ticks_; }
  const NoteQueue& queue() const { return queue_; }
  // Every entry taken so far, in order.
  const std::vector<EntryStart>& entry_starts() const { return entry_starts_; }

 private:
  void TakeNextAtEnd();

  std::int64_t now_ticks_ = 0;
  NoteQueue queue_;
  bool stopped_ = false;
  std::vector<EntryStart> entry_starts_;
};

// What a simulated show did, in music ticks from the start.
struct MusicTimeline {
  std::vector<std::int64_t> request_return_ticks;  // one per PlayMusic, in call order
  std::vector<EntryStart> entry_starts;            // every entry, when it started to sound
  std::vector<std::int64_t> pause_end_ticks;       // one per SleepSeconds, in call order
  std::int64_t end_tick = -1;                      // EndProgram's tick, -1 if not reached
};

// The show's services under simulated time: the real MusicPlayer on a
// SimulatedToneOutput. EndProgram stops the sound and records the tick; it does
// not end the process.
class SimulatedMusicServices final : public MusicServices {
 public:
  void PlayMusic(std::string_view music) override;
  void SleepSeconds(std::int32_t seconds) override;
  void EndProgram() override;

  // A key pressed at `tick` ends the pause running then (keys at or before a
  // pause's start are already waiting and do not end it).
  void PressKeyAt(std::int64_t tick) { key_ticks_.push_back(tick); }

  std::int64_t now_ticks() const { return output_.now_ticks(); }
  const PlayerState& state() const { return player_.state(); }
  const SimulatedToneOutput& output() const { return output_; }
  MusicTimeline timeline() const;

 private:
  SimulatedToneOutput output_;
  MusicPlayer player_{output_};
  std::vector<std::int64_t> key_ticks_;
  std::vector<std::int64_t> request_return_ticks_;
  std::vector<std::int64_t> pause_end_ticks_;
  std::int64_t end_tick_ = -1;
};

// Plays `strings` in order from the start state on a fresh simulated player
// and returns the timeline. Throws MusicStringError for a malformed string.
MusicTimeline SimulateMusic(std::span<const std::string_view> strings);

}  // namespace dawn
