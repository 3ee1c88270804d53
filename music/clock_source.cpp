/*
 * Advances the note queue without a thread: each call compares tick times with the clock, freeing
 * places held over from a device first, then taking the entries that are due.
 */
#include "music/clock_source.h"

#include <algorithm>

namespace dawn {

std::uint64_t ClockSource::CatchUp(NoteQueue& queue, std::vector<EntryStart>* starts) {
  std::uint64_t freed = 0;
  const ShowTime now = clock_.Now();
  while (!held_.empty() && origin_ + held_.front() <= now) {
    held_.PopFront();
    ++freed;
  }
  if (!queue.playing()) return freed;
  while (queue.playing() && AtTick(queue.end_tick()) <= now) {
    // Read before the take, as the new entry starts at the tick where the last one ended.
    const std::int64_t tick = queue.end_tick();
    if (auto taken = queue.TakeNext()) {
      if (starts != nullptr) starts->push_back({tick, *taken});
      ++freed;
    }
  }
  return freed;
}

ShowTime ClockSource::NextChange(const NoteQueue& queue) const {
  const ShowTime held = held_.empty() ? Clock::kNever : origin_ + held_.front();
  return queue.playing() ? std::min(held, AtTick(queue.end_tick())) : held;
}

std::int64_t ClockSource::StartTick() const {
  // Rounds up so that a start never falls in the past: 5.2 ticks after the origin gives 6.
  return std::chrono::ceil<MusicTicks>(clock_.Now() - origin_).count();
}

}  // namespace dawn
