#include "music/sdl_tone_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "music/queue_renderer.h"

namespace dawn {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kWatchInterval = std::chrono::milliseconds(20);
// Long enough that a busy machine or a sound server hiccup is not taken for a
// lost device: once the timer takes over, the device stays silent.
constexpr auto kMinStallLimit = std::chrono::milliseconds(1000);
constexpr auto kFadeWait = std::chrono::milliseconds(50);

// fd 2 points at /dev/null while it lives, so the audio libraries cannot write
// into the picture on the terminal.
class SilencedStderr {
 public:
  SilencedStderr() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~SilencedStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  SilencedStderr(const SilencedStderr&) = delete;
  SilencedStderr& operator=(const SilencedStderr&) = delete;

 private:
  int saved_ = -1;
};

SteadyClock::rep NowRep() { return SteadyClock::now().time_since_epoch().count(); }

}  // namespace

std::unique_ptr<SdlToneOutput> SdlToneOutput::Open() {
  std::unique_ptr<SdlToneOutput> output(new SdlToneOutput);
  if (!output->OpenDevice()) return nullptr;
  return output;
}

bool SdlToneOutput::OpenDevice() {
  SilencedStderr silenced;
  // The terminal's own handlers own SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  sdl_started_ = true;
  // SDL's dummy driver plays nothing and paces its callbacks by whole
  // milliseconds, several percent fast: the steady-clock timer keeps the
  // show's time better for the same silence.
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::string_view(driver) == "dummy") return false;

  SDL_AudioSpec desired{};
  desired.freq = kRequestedRateHz;
  desired.format = AUDIO_F32SYS;
  desired.channels = 1;
  desired.samples = kRequestedFrames;
  desired.callback = &SdlToneOutput::Callback;
  desired.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0 || obtained.freq <= 0) return false;

  sample_rate_hz_ = obtained.freq;
  buffer_frames_ = obtained.samples;
  const auto buffer_time =
      std::chrono::nanoseconds(std::int64_t{buffer_frames_} * 1'000'000'000 / sample_rate_hz_);
  stall_limit_ = std::max<std::chrono::nanoseconds>(kMinStallLimit, 4 * buffer_time);
  {
    std::scoped_lock lock(mutex_);
    synth_.emplace(sample_rate_hz_);
  }
  last_callback_.store(NowRep());
  SDL_PauseAudioDevice(device_, 0);
  watchdog_ = std::thread([this] { Watch(); });
  return true;
}

SdlToneOutput::~SdlToneOutput() { StopSound(); }

void SdlToneOutput::Callback(void* user, Uint8* stream, int length_bytes) {
  auto* self = static_cast<SdlToneOutput*>(user);
  std::span<float> out(reinterpret_cast<float*>(stream),
                       static_cast<std::size_t>(length_bytes) / sizeof(float));
  std::scoped_lock lock(self->mutex_);
  self->last_callback_.store(NowRep());
  if (self->lost_ || !self->synth_) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  const int changes = RenderQueue(self->queue_, *self->synth_, self->rendered_samples_, out);
  self->rendered_samples_ += static_cast<std::int64_t>(out.size());
  if (changes > 0 || self->stopped_) self->changed_.notify_all();
}

std::int64_t SdlToneOutput::NowTickLocked() {
  if (lost_) return fallback_clock_.NextMusicTick();
  return TickAtOrAfterSample(rendered_samples_, sample_rate_hz_);
}

void SdlToneOutput::TakeOverLocked() {
  // The fallback continues the device's count: the tick the device had
  // reached falls at the time of its last callback.
  const std::int64_t tick = TickAtOrAfterSample(rendered_samples_, sample_rate_hz_);
  const SteadyClock::time_point last{SteadyClock::duration(last_callback_.load())};
  fallback_clock_ = SteadyPitClock(last - std::chrono::duration_cast<SteadyClock::duration>(
                                              PitCountsToDuration(tick * kPitCountsPerMusicTick)));
  lost_ = true;
  changed_.notify_all();
}

void SdlToneOutput::Watch() {
  std::unique_lock lock(mutex_);
  auto next_check = SteadyClock::now() + kWatchInterval;
  while (!stopped_) {
    if (changed_.wait_until(lock, next_check) == std::cv_status::no_timeout &&
        SteadyClock::now() < next_check) {
      continue;
    }
    next_check = SteadyClock::now() + kWatchInterval;
    if (stopped_) break;
    lock.unlock();
    const bool stopped_status = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    lock.lock();
    const SteadyClock::time_point last{SteadyClock::duration(last_callback_.load())};
    const bool stalled = SteadyClock::now() - last > stall_limit_;
    if (!stopped_ && (stopped_status || stalled)) {
      TakeOverLocked();
      lock.unlock();
      RunSteadyTimer(fallback_clock_);
      return;
    }
  }
}

bool SdlToneOutput::device_lost() {
  std::scoped_lock lock(mutex_);
  return lost_;
}

void SdlToneOutput::StopSound() {
  std::scoped_lock stop(stop_mutex_);
  if (closed_) return;
  closed_ = true;
  StopQueue();
  {
    // One more callback lets the tone fade out instead of being cut mid-cycle.
    std::unique_lock lock(mutex_);
    const std::int64_t at_stop = rendered_samples_;
    if (device_ != 0 && !lost_) {
      changed_.wait_for(lock, kFadeWait, [&] { return rendered_samples_ > at_stop; });
    }
  }
  if (watchdog_.joinable()) watchdog_.join();
  SilencedStderr silenced;
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_started_ = false;
}

}  // namespace dawn
