/*
 * Takes entries off a note queue as the clock reaches their end ticks, and tells when the next one
 * is due.
 */
#include "music/clock_source.h"

namespace dawn {

std::uint64_t ClockSource::CatchUp(NoteQueue& queue, std::vector<EntryStart>* starts) {
  std::uint64_t freed = 0;
  if (!queue.playing()) return freed;
  const std::int64_t now = clock_.NowCounts();
  // One call may pass several ends; all are measured against the single time read above.
  while (queue.playing() && CountsOfTick(queue.end_tick()) <= now) {
    const std::int64_t tick = queue.end_tick();
    if (auto taken = queue.TakeNext()) {
      if (starts != nullptr) starts->push_back({tick, *taken});
      ++freed;
    }
  }
  return freed;
}

std::int64_t ClockSource::NextChangeCounts(const NoteQueue& queue) const {
  return queue.playing() ? CountsOfTick(queue.end_tick()) : Clock::kNever;
}

std::int64_t ClockSource::StartTick() const {
  return MusicTickAtOrAfter(clock_.NowCounts() - origin_counts_);
}

}  // namespace dawn
