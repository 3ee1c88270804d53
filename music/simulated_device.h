#pragma once

#include <cstdint>
#include <vector>

#include "music/note_timer.h"
#include "music/simulated_clock.h"
#include "music/square_synth.h"
#include "music/time_units.h"

namespace dawn {

// A sound device on simulated time as the note timer's source: the host's
// callback (NoteTimer::Render, at the host's buffer size), each buffer
// rendered when the clock reaches its end and heard as it is rendered, with
// no latency. A stop is heard at its own sample, as a recording wants it.
class SimulatedDevice final : public SimulatedEvents {
 public:
  // Makes itself `timer`'s source from the clock's time now.
  SimulatedDevice(SimulatedClock& clock, NoteTimer& timer, SampleRate rate,
                  Samples buffer_frames = kHostBufferFrames);
  ~SimulatedDevice() override;
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  ShowTime NextEventTime() override;
  void RunEvent() override;

  // Goes on rendering, the clock with it, until `count` samples are out.
  void RenderUntil(Samples count);
  // Everything rendered, from the stream's sample 0 (the synth's latency in).
  const std::vector<float>& samples() const { return samples_; }

 private:
  SimulatedClock& clock_;
  NoteTimer& timer_;
  const SampleRate rate_;
  const Samples buffer_frames_;
  SquareSynth synth_;
  Samples first_sample_;  // the stream's sample at the clock's time of UseDevice
  std::vector<float> samples_;

  Samples rendered() const { return Samples(static_cast<std::int64_t>(samples_.size())); }
};

}  // namespace dawn
