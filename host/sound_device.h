#pragma once

namespace dawn {

// An open sound device that drives the note timer: what the host does with it
// once it plays. Thread-safe.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Stops the tone at once, discards the queue and closes the device.
  // Idempotent.
  virtual void StopSound() = 0;
  // The process is about to stop (Ctrl-Z) / has gone on: the music stands
  // still in between, and goes on where it was.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // The note timer has just been stopped and goes on later (a round of
  // --loop ended): a device that holds more than a buffer's worth of
  // rendered sound drops it, so that the tune is cut off when it is heard.
  virtual void Cut() {}
};

}  // namespace dawn
