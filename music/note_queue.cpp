/*
 * Plays queued entries back to back: Start takes the first at a given tick, and each TakeNext
 * moves on from end_tick_.
 */
#include "music/note_queue.h"

namespace dawn {

bool NoteQueue::Add(const NoteEntry& entry) { return entries_.PushBack(entry); }

std::optional<NoteEntry> NoteQueue::Start(std::int64_t tick) {
  if (playing_ || empty()) return std::nullopt;
  playing_ = true;
  sounding_ = entries_.PopFront();
  end_tick_ = tick + sounding_.duration_ticks;
  return sounding_;
}

std::optional<NoteEntry> NoteQueue::TakeNext() {
  if (!playing_) return std::nullopt;
  if (empty()) {
    playing_ = false;
    sounding_ = {};
    return std::nullopt;
  }
  sounding_ = entries_.PopFront();
  // Counts from the previous end, not from the time of the call, so a late call adds no drift: end
  // 100 plus 10 ticks gives 110.
  end_tick_ += sounding_.duration_ticks;
  return sounding_;
}

void NoteQueue::Clear() {
  entries_.Clear();
  playing_ = false;
  sounding_ = {};
}

}  // namespace dawn
