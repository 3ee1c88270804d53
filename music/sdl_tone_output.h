#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "music/clock.h"
#include "music/queued_tone_output.h"
#include "music/square_synth.h"

namespace dawn {

// The audio device as the music timer: its callback takes entries at the exact
// sample of their tick and synthesizes them. A watchdog thread notices a device
// that stops (removed, a failed write, callbacks no longer arriving) and takes
// over as the steady-clock timer from the tick the device had reached.
class SdlToneOutput final : public QueuedToneOutput {
 public:
  static constexpr int kRequestedRateHz = 48'000;
  static constexpr int kRequestedFrames = 512;

  // Opens the default device of SDL's audio (as SDL_AUDIODRIVER and the like
  // choose). Nothing SDL or its back ends print while opening reaches fd 2.
  // nullptr when there is no device or it does not open.
  static std::unique_ptr<SdlToneOutput> Open();

  ~SdlToneOutput() override;
  SdlToneOutput(const SdlToneOutput&) = delete;
  SdlToneOutput& operator=(const SdlToneOutput&) = delete;

  // Stops the tone (after a fade of a millisecond), discards the queue and
  // closes the device, so a capture file is complete.
  void StopSound() override;

  int sample_rate_hz() const { return sample_rate_hz_; }
  int buffer_frames() const { return buffer_frames_; }
  // True once the steady-clock fallback has taken over from the device.
  bool device_lost();

 private:
  SdlToneOutput() = default;
  bool OpenDevice();
  static void Callback(void* user, Uint8* stream, int length_bytes);
  void Watch();
  void TakeOverLocked();
  std::int64_t NowTickLocked() override;

  bool sdl_started_ = false;
  SDL_AudioDeviceID device_ = 0;
  int sample_rate_hz_ = 0;
  int buffer_frames_ = 0;
  std::chrono::nanoseconds stall_limit_{};

  // Guarded by mutex_.
  std::optional<SquareSynth> synth_;
  std::int64_t rendered_samples_ = 0;
  bool lost_ = false;
  SteadyPitClock fallback_clock_;

  std::atomic<std::chrono::steady_clock::rep> last_callback_{0};
  std::mutex stop_mutex_;  // held through a whole StopSound
  bool closed_ = false;    // guarded by stop_mutex_
  std::thread watchdog_;
};

}  // namespace dawn
