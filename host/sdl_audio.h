#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/audio_options.h"
#include "host/sound_device.h"
#include "music/clock.h"
#include "music/note_timer.h"
#include "music/square_synth.h"

namespace dawn {

// The sound device: SDL's default audio device, whose callback becomes the
// note timer's time source, taking entries at the exact sample of their tick
// and synthesizing them. A watchdog thread notices a device that stops
// (removed, a failed write, callbacks no longer arriving while the show runs;
// a device still starting is given longer) and hands the timer over to the
// clock. SDL cannot say when a sample is heard: that is assumed
// (kAssumedServerLatency).
class SdlAudio final : public SoundDevice {
 public:
  static constexpr int kRequestedRateHz = 48'000;
  // When a sample is heard after the callback that renders it: SDL asks for
  // the next buffer when half of the one before is left to play, and a sound
  // server plays a few milliseconds behind what it is given. An assumption,
  // not a reading: measured at a PulseAudio null sink, pictures then fell
  // within 3 ms of their notes at 1024 and 2048 frames (and within 10 ms at
  // 4096); at PipeWire, 6 ms early through SDL's pulseaudio driver and 10 ms
  // late through its pipewire driver.
  static constexpr std::chrono::milliseconds kAssumedServerLatency{5};

  // Opens the default device of SDL's audio (as SDL_AUDIODRIVER and the like
  // choose) and makes it `timer`'s time source. Nothing SDL or its back ends
  // print while opening reaches fd 2. nullptr when there is no device or it
  // does not open (SDL's dummy driver counts as none): the timer keeps the clock.
  static std::unique_ptr<SdlAudio> Open(NoteTimer& timer, Clock& clock, AudioOptions options = {});

  // How long a started device may go without a callback before the watchdog
  // counts it lost: a second, or four buffers where those last longer.
  static std::chrono::nanoseconds StallLimit(int buffer_frames, int sample_rate_hz);
  // The watchdog's rule: a device silent for `silent_for` since its last
  // callback, after `callbacks` callbacks in all, is lost once that is longer
  // than its StallLimit, or, while it is still starting (its first few
  // callbacks), than five seconds where that is longer.
  static bool TakenForLost(std::chrono::microseconds silent_for, int callbacks, int buffer_frames,
                           int sample_rate_hz);

  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Stops the tone (after a fade of a millisecond), discards the queue and
  // closes the device, so a capture file is complete. Thread-safe, idempotent.
  void StopSound() override;
  // The process is about to stop (Ctrl-Z) / has gone on: the music stands
  // still in between and the watchdog does not count the stop.
  void Pause() override;
  void Resume() override;

  int sample_rate_hz() const { return sample_rate_hz_; }
  int buffer_frames() const { return buffer_frames_; }

 private:
  SdlAudio(NoteTimer& timer, Clock& clock, AudioOptions options)
      : timer_(timer), clock_(clock), options_(options) {}
  bool OpenDevice();
  static void Callback(void* user, Uint8* stream, int length_bytes);
  void Watch();

  NoteTimer& timer_;
  Clock& clock_;
  const AudioOptions options_;
  bool sdl_started_ = false;
  bool attached_ = false;  // the timer runs on this device
  SDL_AudioDeviceID device_ = 0;
  int sample_rate_hz_ = 0;
  int buffer_frames_ = 0;
  std::optional<SquareSynth> synth_;  // the audio thread's alone once the device runs

  std::atomic<bool> paused_{false};
  std::atomic<int> callbacks_{0};  // counted up to a started device's
  std::atomic<bool> hold_next_callback_{false};
  std::atomic<bool> closing_{false};
  std::mutex watch_mutex_;
  std::condition_variable watch_changed_;
  std::mutex stop_mutex_;  // held through a whole StopSound
  bool closed_ = false;    // guarded by stop_mutex_
  std::thread watchdog_;
};

}  // namespace dawn
