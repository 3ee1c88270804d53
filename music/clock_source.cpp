#include "music/clock_source.h"

namespace dawn {

std::uint64_t ClockSource::CatchUp(NoteQueue& queue, std::vector<EntryStart>* starts) {
  std::uint64_t freed = 0;
  if (!queue.playing()) return freed;
  const ShowTime now = clock_.Now();
  while (queue.playing() && AtTick(queue.end_tick()) <= now) {
    const std::int64_t tick = queue.end_tick();
    if (auto taken = queue.TakeNext()) {
      if (starts != nullptr) starts->push_back({tick, *taken});
      ++freed;
    }
  }
  return freed;
}

ShowTime ClockSource::NextChange(const NoteQueue& queue) const {
  return queue.playing() ? AtTick(queue.end_tick()) : Clock::kNever;
}

std::int64_t ClockSource::StartTick() const {
  return std::chrono::ceil<MusicTicks>(clock_.Now() - origin_).count();
}

}  // namespace dawn
