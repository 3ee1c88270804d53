#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "music/clock.h"
#include "music/clocked_music_services.h"
#include "music/mml.h"
#include "music/music_services.h"
#include "music/note_queue.h"
#include "music/note_timer.h"

namespace dawn {

// What happens on simulated time by itself, whoever waits: a sound device's
// callbacks.
class SimulatedEvents {
 public:
  virtual ~SimulatedEvents() = default;
  // When the next one is due (Clock::kNever: none).
  virtual ShowTime NextEventTime() = 0;
  // Runs it; the clock stands at its time. Takes no lock a waiter holds.
  virtual void RunEvent() = 0;
};

// Simulated time: a count of PIT counts from 0 that advances only while the
// show waits. A whole show runs in milliseconds and gives the same timeline
// every time. One thread only.
class SimulatedClock final : public Clock {
 public:
  // Not owned; nullptr: none. A wait that reaches an event's time runs it
  // (a wait on the caller's condition returns after it, to be looked at again).
  void SetEvents(SimulatedEvents* events) { events_ = events; }

  ShowTime Now() override { return now_; }
  // Jumps to the deadline. Waiting with none would wait for ever, and so
  // would coming back again and again to a deadline already passed with
  // nothing due: both throw std::logic_error, saying where time stood.
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 ShowTime deadline) override;
  bool WaitForKeyUntil(ShowTime deadline) override;

  // A key pressed at `time` ends the pause running then (keys at or before
  // a pause's start are already waiting and do not end it).
  void PressKeyAt(ShowTime time) { keys_.push_back(time); }

 private:
  // Runs the first event due at or before `time`, if any.
  bool RunEventUntil(ShowTime time);

  ShowTime now_{};
  int idle_waits_ = 0;  // in a row, at a deadline already passed
  std::vector<ShowTime> keys_;
  SimulatedEvents* events_ = nullptr;
};

// What a simulated show did, in music ticks from the start.
struct MusicTimeline {
  std::vector<std::int64_t> request_return_ticks;  // one per PlayMusic, in call order
  std::vector<EntryStart> entry_starts;            // every entry, when it started to sound
  std::vector<std::int64_t> pause_end_ticks;       // one per SleepSeconds, in call order
  std::int64_t end_tick = -1;                      // EndProgram's tick, -1 if not reached
};

// The show's services under simulated time: the host's services, note timer
// and pause code on a SimulatedClock. EndProgram stops the sound and records
// the tick; it does not end the process.
class SimulatedMusicServices final : public MusicServices {
 public:
  // `before_wait` runs wherever the host would present the screen.
  explicit SimulatedMusicServices(std::function<void()> before_wait = {});

  void PlayMusic(std::string_view music) override;
  void SleepSeconds(std::int32_t seconds) override;
  void EndProgram() override;

  void PressKeyAt(std::int64_t tick) { clock_.PressKeyAt(TimeOfTick(MusicTicks(tick))); }

  std::int64_t now_ticks() { return MusicTickAt(clock_.Now()).count(); }
  const PlayerState& state() const { return services_.state(); }
  // The queue, and every entry taken so far in order, as of now.
  const NoteQueue& queue() { return timer_.QueueNow(); }
  const std::vector<EntryStart>& entry_starts() {
    timer_.QueueNow();
    return entry_starts_;
  }
  MusicTimeline timeline();

 private:
  SimulatedClock clock_;
  NoteTimer timer_{clock_};
  std::vector<EntryStart> entry_starts_;
  ClockedMusicServices services_;
  std::vector<std::int64_t> request_return_ticks_;
  std::vector<std::int64_t> pause_end_ticks_;
  std::int64_t end_tick_ = -1;
};

// Plays `strings` in order from the start state on a fresh simulated player
// and returns the timeline. Throws MusicStringError for a malformed string.
MusicTimeline SimulateMusic(std::span<const std::string_view> strings);

}  // namespace dawn
