// Prints the synthesis' cost per sample and alias levels, and the cost of one
// audio callback.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "music/clock.h"
#include "music/note_queue.h"
#include "music/queue_renderer.h"
#include "music/square_synth.h"
#include "testing/spectrum.h"

namespace {

constexpr int kRateHz = 48'000;
constexpr std::size_t kFrames = kRateHz / 100;  // a 10 ms buffer

std::vector<float> Tone(std::uint32_t frequency_hz) {
  dawn::SquareSynth synth(kRateHz);
  synth.SetFrequency(frequency_hz);
  std::vector<float> out(kRateHz / 10 + (1 << 17));
  synth.Render(out);
  out.erase(out.begin(), out.begin() + kRateHz / 10);
  return out;
}

// A held tone rendered in 10 ms buffers; the best of a few runs, so a run
// the scheduler interrupted does not count.
double HeldToneNsPerSample(std::uint32_t frequency_hz) {
  constexpr int kBuffers = 1000;
  constexpr int kRuns = 5;
  std::vector<float> buffer(kFrames);
  double best = 1e300;
  float sink = 0.0f;
  for (int run = 0; run < kRuns; ++run) {
    // A fresh synth for each run, so all five do the same work: 1000 buffers of 480 samples, 10 s
    // of sound.
    dawn::SquareSynth synth(kRateHz);
    synth.SetFrequency(frequency_hz);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBuffers; ++i) {
      synth.Render(buffer);
      sink += buffer[i % kFrames];
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / (kBuffers * kFrames));
  }
  // Keeps the rendering from being optimized away.
  if (sink == 12345.0f) std::printf("#\n");
  return best;
}

}  // namespace

int main() {
  for (std::uint32_t frequency_hz : {1000u, 7902u}) {
    std::printf("held_tone_ns_per_sample_at_%uhz %.2f\n", frequency_hz,
                HeldToneNsPerSample(frequency_hz));
  }
  for (std::uint32_t frequency_hz : {1000u, 2093u, 3951u}) {
    const std::vector<float> tone = Tone(frequency_hz);
    std::printf("alias_below_5khz_dbc_at_%uhz %.1f\n", frequency_hz,
                dawn::audio::WorstNonHarmonicDbc(tone, kRateHz, frequency_hz, 5000.0));
    std::printf("alias_below_20khz_dbc_at_%uhz %.1f\n", frequency_hz,
                dawn::audio::WorstNonHarmonicDbc(tone, kRateHz, frequency_hz, 20000.0));
  }

  // The busiest case: the highest note, entries changing often.
  constexpr int kBuffers = 2000;
  // Queue, synth and sample position live across the loop, so each buffer carries on where the
  // last one ended.
  dawn::NoteQueue queue;
  dawn::SquareSynth synth(kRateHz);
  std::vector<float> buffer(kFrames);
  dawn::Samples sample(0);
  std::chrono::nanoseconds worst{0};
  std::chrono::nanoseconds total{0};
  for (int i = 0; i < kBuffers; ++i) {
    // Tops the queue up until Add refuses an entry. This and Start stay outside the timed part,
    // which covers RenderQueue alone.
    while (queue.Add({7902, 3})) {
    }
    queue.Start(dawn::SampleRate(kRateHz).TickAtOrAfter(sample).count());
    const auto start = std::chrono::steady_clock::now();
    dawn::RenderQueue(queue, synth, sample, buffer);
    const auto spent = std::chrono::steady_clock::now() - start;
    // Moves on by the 480 samples just rendered, so the next Start gets a later tick; 2000 buffers
    // make 20 s of sound.
    sample += dawn::Samples(static_cast<std::int64_t>(kFrames));
    worst = std::max(worst, std::chrono::duration_cast<std::chrono::nanoseconds>(spent));
    total += std::chrono::duration_cast<std::chrono::nanoseconds>(spent);
  }
  std::printf("busy_queue_ns_per_sample %.2f\n",
              static_cast<double>(total.count()) / (static_cast<double>(kBuffers) * kFrames));
  // Nanoseconds to microseconds, then per buffer. A buffer lasts 10 ms, so a callback has to stay
  // below 10000 us to keep up with playback.
  std::printf("callback_mean_us_per_10ms_buffer %.1f\n", total.count() / 1000.0 / kBuffers);
  std::printf("callback_worst_us_per_10ms_buffer %.1f\n", worst.count() / 1000.0);
  return 0;
}
