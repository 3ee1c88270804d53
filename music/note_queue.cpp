#include "music/note_queue.h"

namespace dawn {

bool NoteQueue::Add(const NoteEntry& entry) {
  if (full()) return false;
  entries_[(head_ + size_) % kCapacity] = entry;
  ++size_;
  return true;
}

NoteEntry NoteQueue::Pop() {
  const NoteEntry entry = entries_[head_];
  head_ = (head_ + 1) % kCapacity;
  --size_;
  return entry;
}

std::optional<NoteEntry> NoteQueue::Start(std::int64_t tick) {
  if (playing_ || empty()) return std::nullopt;
  playing_ = true;
  sounding_ = Pop();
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
  sounding_ = Pop();
  end_tick_ += sounding_.duration_ticks;
  return sounding_;
}

void NoteQueue::Clear() {
  head_ = 0;
  size_ = 0;
  playing_ = false;
  sounding_ = {};
}

}  // namespace dawn
