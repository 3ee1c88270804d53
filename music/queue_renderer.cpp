#include "music/queue_renderer.h"

#include <algorithm>

#include "music/clock.h"

namespace dawn {

int RenderQueue(NoteQueue& queue, SquareSynth& synth, std::int64_t first_sample,
                std::span<float> out) {
  const std::int64_t rate = synth.sample_rate_hz();
  const std::int64_t last = first_sample + static_cast<std::int64_t>(out.size());
  std::int64_t sample = first_sample;
  int changes = 0;
  while (true) {
    while (queue.playing() && SampleOfTick(queue.end_tick(), rate) <= sample) {
      queue.TakeNext();
      ++changes;
    }
    synth.SetFrequency(queue.playing() ? queue.sounding().frequency_hz : 0);
    if (sample == last) break;
    const std::int64_t until =
        queue.playing() ? std::min(last, SampleOfTick(queue.end_tick(), rate)) : last;
    synth.Render(out.subspan(static_cast<std::size_t>(sample - first_sample),
                             static_cast<std::size_t>(until - sample)));
    sample = until;
  }
  return changes;
}

}  // namespace dawn
