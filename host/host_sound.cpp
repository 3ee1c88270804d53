/*
 * Passes stop, cut, suspend and resume on to the clock, note timer and device under one mutex, so
 * another thread may call them while the device opens. With no device, the clock and timer still
 * follow.
 */
#include "host/host_sound.h"

#include <cstdlib>

#include "host/pulse_output.h"
#include "host/sdl_audio.h"

namespace dawn {

HostSound::HostSound(int input_fd, bool mute, AudioOptions audio)
    : clock_(input_fd), mute_(mute), audio_options_(audio) {}

void HostSound::OpenDeviceOnce() {
  if (device_tried_ || mute_) return;
  device_tried_ = true;
  std::unique_ptr<SoundDevice> audio;
  // SDL_AUDIODRIVER names SDL's own choice: SDL alone then.
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0') audio = PulseOutput::Open(timer_, clock_);
  if (!audio) audio = SdlAudio::Open(timer_, clock_, audio_options_);
  // Opening ran unlocked, so a stop need not wait for it; one that came meanwhile found audio_
  // empty, and stopped_ closes the device here.
  std::scoped_lock lock(mutex_);
  audio_ = std::move(audio);
  if (stopped_ && audio_) audio_->StopSound();
}

void HostSound::Freeze() { timer_.Freeze(); }

void HostSound::StopSound() {
  std::scoped_lock lock(mutex_);
  stopped_ = true;
  timer_.StopSound();
  if (audio_) audio_->StopSound();
}

void HostSound::CutSound() {
  std::scoped_lock lock(mutex_);
  if (audio_) audio_->Cut();
}

void HostSound::Suspend() {
  std::scoped_lock lock(mutex_);
  if (audio_) audio_->Pause();
  clock_.Suspend();
}

void HostSound::Resume() {
  std::scoped_lock lock(mutex_);
  // Reverse of Suspend: the clock runs again before the device does.
  clock_.Resume();
  if (audio_) audio_->Resume();
  timer_.Wake();
}

}  // namespace dawn
