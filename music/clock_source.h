#pragma once

#include <cstdint>

#include "music/clock.h"
#include "music/time_source.h"

namespace dawn {

// The note timer's time source without a device (the steady clock, or
// simulated time): each entry ends at `origin + tick * 2048` counts on the
// clock and the next is taken then, by whichever call looks next. No thread
// of its own.
class ClockSource final : public TimeSource {
 public:
  explicit ClockSource(Clock& clock) : clock_(clock) {}

  std::uint64_t CatchUp(NoteQueue& queue, std::vector<EntryStart>* starts) override;
  std::int64_t NextChangeCounts(const NoteQueue& queue) const override;
  std::int64_t StartTick() const override;
  std::size_t held_places() const override { return 0; }
  void Stop(NoteQueue& queue) override { queue.Clear(); }

  // From now on music tick `tick` falls at the clock's `counts`.
  void ContinueFrom(std::int64_t tick, std::int64_t counts) {
    origin_counts_ = counts - tick * kPitCountsPerMusicTick;
  }

 private:
  std::int64_t CountsOfTick(std::int64_t tick) const {
    return origin_counts_ + tick * kPitCountsPerMusicTick;
  }

  Clock& clock_;
  std::int64_t origin_counts_ = 0;  // the clock's time of tick 0
};

}  // namespace dawn
