#pragma once

#include "music/mml.h"

namespace dawn {

// The music timer and the tone it drives, as the player sees them. Each
// implementation owns a NoteQueue and empties it on its own time base.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;

  // Queues an entry. While the queue is full it starts playing (if off) and
  // waits until the timer takes an entry. After StopSound it queues nothing.
  virtual void Add(const NoteEntry& entry) = 0;
  // Starts playing if it is off and something is queued.
  virtual void Start() = 0;
  // Waits until the queue has played out and playing has stopped.
  virtual void WaitUntilPlayedOut() = 0;
  // True when Add would have to wait (only the show's thread adds).
  virtual bool Full() = 0;
  // True while the timer plays the queue.
  virtual bool Playing() = 0;
  // Stops the tone at once, discards every queued entry, releases the device
  // and wakes any waiter. Thread-safe and idempotent.
  virtual void StopSound() = 0;
};

}  // namespace dawn
