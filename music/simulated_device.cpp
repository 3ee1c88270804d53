#include "music/simulated_device.h"

#include "music/clock.h"

namespace dawn {
namespace {

// The first PIT count at or after the time of `sample`.
std::int64_t CountsOfSample(std::int64_t sample, std::int64_t sample_rate_hz) {
  return (sample * kPitHz + sample_rate_hz - 1) / sample_rate_hz;
}

}  // namespace

SimulatedDevice::SimulatedDevice(SimulatedClock& clock, NoteTimer& timer, int sample_rate_hz,
                                 int buffer_frames)
    : clock_(clock),
      timer_(timer),
      sample_rate_hz_(sample_rate_hz),
      buffer_frames_(buffer_frames),
      synth_(sample_rate_hz) {
  // Heard one buffer before its callback: the callback comes at the end of
  // the buffer it renders.
  timer_.UseDevice(sample_rate_hz, -std::int64_t{buffer_frames});
  first_sample_ = timer_.rendered_samples();
  clock_.SetEvents(this);
}

SimulatedDevice::~SimulatedDevice() { clock_.SetEvents(nullptr); }

std::int64_t SimulatedDevice::NextEventCounts() {
  const auto end = first_sample_ + static_cast<std::int64_t>(samples_.size()) + buffer_frames_;
  return CountsOfSample(end, sample_rate_hz_);
}

void SimulatedDevice::RunEvent() {
  const std::size_t from = samples_.size();
  samples_.resize(from + static_cast<std::size_t>(buffer_frames_));
  timer_.Render(synth_, std::span<float>(samples_).subspan(from));
}

void SimulatedDevice::RenderUntil(std::int64_t count) {
  while (static_cast<std::int64_t>(samples_.size()) < count) {
    clock_.WaitForKeyUntil(NextEventCounts());
  }
}

}  // namespace dawn
