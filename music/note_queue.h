#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "music/mml.h"
#include "music/ring.h"

namespace dawn {

// The background note queue and the play state of the music timer that empties
// it. Times are music ticks on the timer's own count. Not synchronized: its
// owner (the note timer) guards it so that adding and taking exclude each other.
class NoteQueue {
 public:
  static constexpr std::size_t kCapacity = 38;

  // Queues an entry; false (and nothing queued) when the queue is full.
  bool Add(const NoteEntry& entry);

  // Starts playing at `tick` if it is off and something is queued: the first
  // entry is taken and starts to sound. Returns the entry taken.
  std::optional<NoteEntry> Start(std::int64_t tick);

  // At end_tick(): the sounding entry has ended; the next is taken and starts
  // to sound at that tick, or, the queue being dry, playing stops.
  std::optional<NoteEntry> TakeNext();

  // Stops playing and discards every queued entry.
  void Clear();

  bool playing() const { return playing_; }
  // The entry sounding now and the tick at which it ends; only while playing.
  const NoteEntry& sounding() const { return sounding_; }
  std::int64_t end_tick() const { return end_tick_; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool full() const { return entries_.full(); }

 private:
  Ring<NoteEntry, kCapacity> entries_;
  bool playing_ = false;
  NoteEntry sounding_{};
  std::int64_t end_tick_ = 0;
};

}  // namespace dawn
