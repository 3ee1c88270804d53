#pragma once

#include <cstdint>
#include <span>

#include "music/clock.h"
#include "music/note_queue.h"
#include "music/ring.h"
#include "music/time_source.h"

namespace dawn {

// The note timer's time source without a device (the steady clock, or
// simulated time): each entry ends at `origin + tick` on the clock and the
// next is taken then, by whichever call looks next. No thread of its own.
class ClockSource final : public TimeSource {
 public:
  explicit ClockSource(Clock& clock) : clock_(clock) {}

  std::uint64_t CatchUp(NoteQueue& queue, std::vector<EntryStart>* starts) override;
  ShowTime NextChange(const NoteQueue& queue) const override;
  std::int64_t StartTick() const override;
  std::size_t held_places() const override { return held_.size(); }
  void Stop(NoteQueue& queue) override {
    queue.Clear();
    held_.Clear();
  }

  // From now on music tick `tick` falls at the clock's `time`. `held`: the
  // ticks, in order, of places already taken that are freed only then (a
  // device's takes not yet heard when it went).
  void ContinueFrom(MusicTicks tick, ShowTime time, std::span<const MusicTicks> held = {}) {
    origin_ = time - tick;
    held_.Clear();
    for (const MusicTicks t : held) held_.PushBack(t);
  }

 private:
  ShowTime AtTick(std::int64_t tick) const { return origin_ + MusicTicks(tick); }

  Clock& clock_;
  ShowTime origin_{};  // the clock's time of tick 0
  Ring<MusicTicks, NoteQueue::kCapacity + 1> held_;
};

}  // namespace dawn
