#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "music/clock.h"
#include "music/note_queue.h"
#include "music/tone_output.h"

namespace dawn {

// The show-side half of a real-time tone output: a NoteQueue shared with a
// music timer on another thread (an audio callback or a steady-clock thread).
// mutex_ guards queue_ and stopped_; changed_ is signalled whenever the timer
// takes an entry or stops, and whenever playing starts or the output stops.
class QueuedToneOutput : public ToneOutput {
 public:
  void Add(const NoteEntry& entry) override;
  void Start() override;
  void WaitUntilPlayedOut() override;
  bool Full() override;
  bool Playing() override;

 protected:
  // The timer's current music tick, the one at which Start takes its first entry.
  virtual std::int64_t NowTickLocked() = 0;

  // Marks the output stopped, silences and empties the queue, wakes every
  // waiter. Returns false when it was stopped already.
  bool StopQueue();

  // The fallback music timer: takes entries on `clock` at absolute deadlines
  // (tick n at n * 2048 counts) until the output stops. Runs on the caller's thread.
  void RunSteadyTimer(const SteadyPitClock& clock);

  std::mutex mutex_;
  std::condition_variable changed_;
  NoteQueue queue_;
  bool stopped_ = false;
};

}  // namespace dawn
