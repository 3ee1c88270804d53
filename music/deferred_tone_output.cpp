#include "music/deferred_tone_output.h"

#include "music/timer_tone_output.h"

namespace dawn {

DeferredToneOutput::DeferredToneOutput(Opener open, std::function<void()> before_open)
    : open_(std::move(open)), before_open_(std::move(before_open)) {}

ToneOutput& DeferredToneOutput::Output() {
  if (output_) return *output_;
  {
    std::scoped_lock lock(mutex_);
    if (stopped_) {
      // Stopped before any note: stand in with a stopped timer, no device.
      output_ = std::make_unique<TimerToneOutput>();
      output_->StopSound();
      return *output_;
    }
  }
  // Not under the lock: presenting takes the terminal's lock, which the
  // signal path may hold while it calls StopSound.
  if (before_open_) before_open_();
  std::unique_ptr<ToneOutput> opened = open_();
  std::scoped_lock lock(mutex_);
  output_ = std::move(opened);
  if (stopped_) output_->StopSound();
  return *output_;
}

void DeferredToneOutput::StopSound() {
  std::scoped_lock lock(mutex_);
  stopped_ = true;
  if (output_) output_->StopSound();
}

}  // namespace dawn
