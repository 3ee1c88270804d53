#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/mml.h"
#include "music/note_queue.h"
#include "music/time_units.h"

namespace dawn {

// One queue entry as it started to sound.
struct EntryStart {
  std::int64_t tick = 0;
  NoteEntry entry;
  friend bool operator==(const EntryStart&, const EntryStart&) = default;
};

// What drives the note timer: it takes the entries of the timer's queue as
// time goes on. Called with the timer's lock held; not synchronized itself.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Brings the queue up to the clock's time now. Returns how many places
  // that freed for the show's thread. Entries it takes, with their ticks, go
  // to `starts` when given.
  virtual std::uint64_t CatchUp(NoteQueue& queue, std::vector<EntryStart>* starts) = 0;
  // When a place may next be freed; Clock::kNever: not before a signal.
  virtual ShowTime NextChange(const NoteQueue& queue) const = 0;
  // The tick at which playing starts if it starts now.
  virtual std::int64_t StartTick() const = 0;
  // Places the queue has given up that the show's thread may not use yet.
  virtual std::size_t held_places() const = 0;
  // The tone stops for good: the queue is discarded, at once or at the
  // source's own moment for it.
  virtual void Stop(NoteQueue& queue) = 0;
};

}  // namespace dawn
