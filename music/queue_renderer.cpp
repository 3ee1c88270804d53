/*
 * Cuts one buffer into stretches of constant frequency, bounded by the starts and ends of entries.
 * Each pass takes the entries that have ended, sets the synth's frequency, then renders up to the
 * next boundary. The queue keeps the play position between calls, so an entry may span several
 * buffers.
 */
#include "music/queue_renderer.h"

#include <algorithm>

#include "music/clock.h"

namespace dawn {

int RenderQueue(NoteQueue& queue, SquareSynth& synth, std::int64_t first_sample,
                std::span<float> out, TakeLog* takes) {
  const std::int64_t rate = synth.sample_rate_hz();
  const std::int64_t last = first_sample + static_cast<std::int64_t>(out.size());
  std::int64_t sample = first_sample;
  int changes = 0;
  while (true) {
    // Several entries may have ended by this sample; each take moves end_tick() on or stops
    // playing, which ends the loop.
    while (queue.playing() && SampleOfTick(queue.end_tick(), rate) <= sample) {
      const std::int64_t at = SampleOfTick(queue.end_tick(), rate);
      if (queue.TakeNext() && takes != nullptr) takes->Add(at);
      ++changes;
    }
    // Playing may have been started at a tick inside this buffer: the first
    // entry sounds from that tick's sample, not from the buffer's start.
    const std::int64_t start_sample =
        queue.playing() ? SampleOfTick(queue.end_tick() - queue.sounding().duration_ticks, rate)
                        : last;
    const bool sounding = queue.playing() && start_sample <= sample;
    synth.SetFrequency(sounding ? queue.sounding().frequency_hz : 0);
    // Tested only after the takes, so an entry ending exactly at the buffer's end is taken in this
    // call, not the next.
    if (sample == last) break;
    const std::int64_t until =
        !queue.playing()
            ? last
            : std::min(last, sounding ? SampleOfTick(queue.end_tick(), rate) : start_sample);
    synth.Render(out.subspan(static_cast<std::size_t>(sample - first_sample),
                             static_cast<std::size_t>(until - sample)));
    sample = until;
  }
  return changes;
}

}  // namespace dawn
