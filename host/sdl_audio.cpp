#include "host/sdl_audio.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "host/lost_device.h"
#include "host/silenced_stderr.h"

namespace dawn {
namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(20);
// Long enough that a busy machine or a sound server hiccup is not taken for a
// lost device: once the clock takes over, the device stays silent.
constexpr auto kMinStallLimit = std::chrono::milliseconds(1000);
constexpr auto kFadeWait = std::chrono::milliseconds(50);

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(NoteTimer& timer, Clock& clock, AudioOptions options) {
  std::unique_ptr<SdlAudio> audio(new SdlAudio(timer, clock, options));
  if (!audio->OpenDevice()) return nullptr;
  return audio;
}

bool SdlAudio::OpenDevice() {
  SilencedStderr silenced;
  // The terminal's own handlers own SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  sdl_started_ = true;
  // SDL's dummy driver plays nothing and paces its callbacks by whole
  // milliseconds, several percent fast: the steady clock keeps the show's
  // time better for the same silence.
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::string_view(driver) == "dummy") return false;

  SDL_AudioSpec desired{};
  desired.freq = kRequestedRateHz;
  desired.format = AUDIO_F32SYS;
  desired.channels = 1;
  desired.samples = static_cast<Uint16>(kHostBufferFrames.count());
  desired.callback = &SdlAudio::Callback;
  desired.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0 || obtained.freq <= 0 || obtained.samples == 0) return false;

  sample_rate_hz_ = obtained.freq;
  buffer_frames_ = obtained.samples;
  synth_.emplace(sample_rate_hz_);
  const SampleRate rate(sample_rate_hz_);
  timer_.UseDevice(rate, Samples(buffer_frames_ / 2) + rate.SamplesIn(kAssumedServerLatency));
  attached_ = true;
  SDL_PauseAudioDevice(device_, 0);
  watchdog_ = std::thread([this] { Watch(); });
  return true;
}

std::chrono::nanoseconds SdlAudio::StallLimit(int buffer_frames, int sample_rate_hz) {
  const std::chrono::nanoseconds buffer_time =
      SampleRate(sample_rate_hz).FloorNanosecondsOf(Samples(buffer_frames));
  return std::max<std::chrono::nanoseconds>(kMinStallLimit, 4 * buffer_time);
}

bool SdlAudio::TakenForLost(std::chrono::microseconds silent_for, int callbacks, int buffer_frames,
                            int sample_rate_hz) {
  return SilentForTooLong(silent_for, callbacks, StallLimit(buffer_frames, sample_rate_hz));
}

SdlAudio::~SdlAudio() { StopSound(); }

void SdlAudio::Callback(void* user, Uint8* stream, int length_bytes) {
  auto* self = static_cast<SdlAudio*>(user);
  std::span<float> out(reinterpret_cast<float*>(stream),
                       static_cast<std::size_t>(length_bytes) / sizeof(float));
  if (self->callbacks_ < kCallsOfAStartedOutput) ++self->callbacks_;
  self->timer_.WaitWhileDevicePaused();
  if (self->hold_next_callback_.exchange(false)) {
    std::this_thread::sleep_for(self->options_.delay_after_resume);
  }
  self->timer_.Render(*self->synth_, out);
}

void SdlAudio::Pause() {
  paused_ = true;
  timer_.PauseDevice(true);
}

void SdlAudio::Resume() {
  timer_.PauseDevice(false);
  if (options_.delay_after_resume.count() > 0) hold_next_callback_ = true;
  paused_ = false;
  watch_changed_.notify_all();
}

void SdlAudio::Watch() {
  std::unique_lock lock(watch_mutex_);
  while (!closing_) {
    watch_changed_.wait_for(lock, kWatchInterval);
    if (closing_) break;
    if (paused_) continue;
    lock.unlock();
    const bool stopped_status = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    // On the show's clock, which stands still while the process is stopped:
    // a stop is never taken for a stalled device.
    const auto silent_for = std::chrono::duration_cast<std::chrono::microseconds>(
        ToNanoseconds(clock_.Now() - timer_.last_callback()));
    const bool stalled = TakenForLost(silent_for, callbacks_, buffer_frames_, sample_rate_hz_);
    lock.lock();
    if (!closing_ && !paused_ && (stopped_status || stalled)) {
      timer_.LoseDevice();
      return;
    }
  }
}

void SdlAudio::StopSound() {
  std::scoped_lock stop(stop_mutex_);
  if (closed_) return;
  closed_ = true;
  if (attached_) timer_.StopSound();
  {
    std::scoped_lock lock(watch_mutex_);
    closing_ = true;
  }
  watch_changed_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  // One more callback lets the tone fade out instead of being cut mid-cycle.
  if (attached_ && !timer_.device_lost()) {
    const Samples at_stop = timer_.rendered_samples();
    const auto give_up = std::chrono::steady_clock::now() + kFadeWait;
    while (timer_.rendered_samples() == at_stop && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  SilencedStderr silenced;
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_started_ = false;
}

}  // namespace dawn
