/*
 * Renders the note timer's sound on simulated time: the clock takes the end of the next buffer as
 * its event, and the render there lengthens samples_, which moves the following end one buffer on.
 */
#include "music/simulated_device.h"

namespace dawn {

SimulatedDevice::SimulatedDevice(SimulatedClock& clock, NoteTimer& timer, SampleRate rate,
                                 Samples buffer_frames)
    : clock_(clock), timer_(timer), rate_(rate), buffer_frames_(buffer_frames), synth_(rate.hz()) {
  // Heard one buffer before its callback: the callback comes at the end of
  // the buffer it renders.
  timer_.UseDevice(rate, Samples(0) - buffer_frames);
  first_sample_ = timer_.rendered_samples();
  clock_.SetEvents(this);
}

// The clock keeps a bare pointer to this object, so the clock must outlive it.
SimulatedDevice::~SimulatedDevice() { clock_.SetEvents(nullptr); }

ShowTime SimulatedDevice::NextEventTime() {
  // From first_sample_ 0, with 1024 samples out and 512-frame buffers, the end is 1536.
  const Samples end = first_sample_ + rendered() + buffer_frames_;
  return ShowTime(rate_.CountsAtOrAfter(end));
}

void SimulatedDevice::RunEvent() {
  const std::size_t from = samples_.size();
  samples_.resize(from + static_cast<std::size_t>(buffer_frames_.count()));
  timer_.Render(synth_, std::span<float>(samples_).subspan(from));
}

void SimulatedDevice::RenderUntil(Samples count) {
  while (rendered() < count) clock_.WaitForKeyUntil(NextEventTime());
}

}  // namespace dawn
