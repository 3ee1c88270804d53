// Prints the synthesis' alias levels and the cost of one audio callback.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "music/clock.h"
#include "music/note_queue.h"
#include "music/queue_renderer.h"
#include "music/square_synth.h"
#include "tests/support/spectrum.h"

namespace {

constexpr int kRateHz = 48'000;

std::vector<float> Tone(std::uint32_t frequency_hz) {
  dawn::SquareSynth synth(kRateHz);
  synth.SetFrequency(frequency_hz);
  std::vector<float> out(kRateHz / 10 + (1 << 17));
  synth.Render(out);
  out.erase(out.begin(), out.begin() + kRateHz / 10);
  return out;
}

}  // namespace

int main() {
  for (std::uint32_t frequency_hz : {1000u, 2093u, 3951u}) {
    const std::vector<float> tone = Tone(frequency_hz);
    std::printf("alias_below_5khz_dbc_at_%uhz %.1f\n", frequency_hz,
                dawn::audio::WorstNonHarmonicDbc(tone, kRateHz, frequency_hz, 5000.0));
    std::printf("alias_below_20khz_dbc_at_%uhz %.1f\n", frequency_hz,
                dawn::audio::WorstNonHarmonicDbc(tone, kRateHz, frequency_hz, 20000.0));
  }

  // A 10 ms buffer of the busiest case: the highest note, entries changing often.
  constexpr std::size_t kFrames = kRateHz / 100;
  constexpr int kBuffers = 2000;
  dawn::NoteQueue queue;
  dawn::SquareSynth synth(kRateHz);
  std::vector<float> buffer(kFrames);
  std::int64_t sample = 0;
  std::chrono::nanoseconds worst{0};
  std::chrono::nanoseconds total{0};
  for (int i = 0; i < kBuffers; ++i) {
    while (queue.Add({7902, 3})) {
    }
    queue.Start(dawn::TickAtOrAfterSample(sample, kRateHz));
    const auto start = std::chrono::steady_clock::now();
    dawn::RenderQueue(queue, synth, sample, buffer);
    const auto spent = std::chrono::steady_clock::now() - start;
    sample += static_cast<std::int64_t>(kFrames);
    worst = std::max(worst, std::chrono::duration_cast<std::chrono::nanoseconds>(spent));
    total += std::chrono::duration_cast<std::chrono::nanoseconds>(spent);
  }
  std::printf("callback_mean_us_per_10ms_buffer %.1f\n", total.count() / 1000.0 / kBuffers);
  std::printf("callback_worst_us_per_10ms_buffer %.1f\n", worst.count() / 1000.0);
  return 0;
}
