#pragma once

#include <memory>
#include <mutex>

#include "host/host_clock.h"
#include "host/audio_options.h"
#include "host/sound_device.h"
#include "music/note_timer.h"

namespace dawn {

// The show's sound on the host: the clock, the note timer on it, and the
// sound device, opened when the music is about to start: a sound server's
// stream (PulseOutput) where one answers, else SDL's audio (SdlAudio), and
// SDL's alone where SDL_AUDIODRIVER names a driver. A host's own events (the
// terminal's signals, a window's close) stop, suspend and resume it from
// their thread.
class HostSound {
 public:
  // `input_fd`: the keyboard of the pauses (-1: none). `mute`: no device.
  HostSound(int input_fd, bool mute, AudioOptions audio);
  HostSound(const HostSound&) = delete;
  HostSound& operator=(const HostSound&) = delete;

  HostClock& clock() { return clock_; }
  NoteTimer& timer() { return timer_; }

  // The show's thread: the first call opens the device, unless muted.
  void OpenDeviceOnce();

  // A signal is ending the process: the show holds where it is.
  void Freeze();
  // Stops the tone, discards the queue and closes the device; a device that
  // is still being opened is closed as soon as it is.
  void StopSound();
  // The tune was cut off for a round of --loop: what the device still holds
  // of it is dropped; the device goes on.
  void CutSound();
  // Ctrl-Z and fg: the device and the clock pause and go on.
  void Suspend();
  void Resume();

 private:
  HostClock clock_;
  NoteTimer timer_{clock_};
  const bool mute_;
  const AudioOptions audio_options_;
  bool device_tried_ = false;  // the show's thread only
  std::mutex mutex_;           // guards the two below
  std::unique_ptr<SoundDevice> audio_;
  bool stopped_ = false;
};

}  // namespace dawn
