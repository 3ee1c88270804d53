/*
 * Walks the buffer in stretches of constant frequency. Each pass takes the entries due at the
 * current sample, sets the frequency, then renders up to the next change or the buffer's end.
 */
#include "music/queue_renderer.h"

#include <algorithm>

namespace dawn {

int RenderQueue(NoteQueue& queue, SquareSynth& synth, Samples first_sample, std::span<float> out,
                TakeLog* takes) {
  const SampleRate rate(synth.sample_rate_hz());
  const auto sample_of = [&](std::int64_t tick) { return rate.SampleOf(MusicTicks(tick)); };
  const Samples last = first_sample + Samples(static_cast<std::int64_t>(out.size()));
  Samples sample = first_sample;
  int changes = 0;
  while (true) {
    // Several entries may be due at once; after this loop a sounding entry ends past `sample`, so
    // the stretch below is not empty.
    while (queue.playing() && sample_of(queue.end_tick()) <= sample) {
      const Samples at = sample_of(queue.end_tick());
      if (queue.TakeNext() && takes != nullptr) takes->Add(at);
      ++changes;
    }
    // Playing may have been started at a tick inside this buffer: the first
    // entry sounds from that tick's sample, not from the buffer's start.
    const Samples start_sample =
        queue.playing() ? sample_of(queue.end_tick() - queue.sounding().duration_ticks) : last;
    const bool sounding = queue.playing() && start_sample <= sample;
    synth.SetFrequency(sounding ? queue.sounding().frequency_hz : 0);
    // Leaving only here means an entry ending exactly at the buffer's end is taken now, not in the
    // next call.
    if (sample == last) break;
    const Samples until =
        !queue.playing() ? last
                         : std::min(last, sounding ? sample_of(queue.end_tick()) : start_sample);
    synth.Render(out.subspan(static_cast<std::size_t>((sample - first_sample).count()),
                             static_cast<std::size_t>((until - sample).count())));
    sample = until;
  }
  return changes;
}

}  // namespace dawn
