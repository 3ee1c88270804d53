/*
 * Measures the samples SquareSynth renders: pitch, aliasing, level, the fade to silence,
 * independence of buffer sizes, and where tones start and change. The first tests take steady
 * tones from RenderTone; the later ones call SetFrequency between two Render calls, so a change
 * belongs to the first sample of the next buffer. The last two play a NoteQueue through
 * RenderQueue, which is told each buffer's absolute sample position. Output lags by
 * kLatencySamples, so tests that look for a position allow for it.
 */
#include "music/square_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "music/clock.h"
#include "music/queue_renderer.h"
#include "testing/spectrum.h"

namespace dawn {
namespace {

constexpr int kRateHz = 48'000;

// Renders a tenth of a second too much and cuts it off the front, so the caller still gets exactly
// `samples` samples.
std::vector<float> RenderTone(std::uint32_t frequency_hz, std::size_t samples) {
  SquareSynth synth(kRateHz);
  synth.SetFrequency(frequency_hz);
  std::vector<float> out(samples + kRateHz / 10);
  synth.Render(out);
  out.erase(out.begin(), out.begin() + kRateHz / 10);  // past the fade-in
  return out;
}

TEST(SquareSynth, PitchIsWithinOneCent) {
  for (std::uint32_t frequency_hz : {37u, 440u, 3951u, 7902u}) {
    SCOPED_TRACE(frequency_hz);
    const std::vector<float> tone = RenderTone(frequency_hz, kRateHz);
    const double measured = audio::MeasuredFrequencyHz(tone, kRateHz);
    // A cent is 1/1200 of an octave, so the limit is about 0.25 Hz at 440 Hz but only 0.02 Hz at
    // 37 Hz.
    EXPECT_LT(std::abs(audio::Cents(measured, frequency_hz)), 1.0) << measured;
  }
}

// A plain two-level square at 3951 Hz would fail: its 11th harmonic, 43461 Hz, folds back to 48000
// - 43461 = 4539 Hz, inside the band checked.
TEST(SquareSynth, NoAliasAbove50DbcBelow5KhzUpTo3951Hz) {
  for (std::uint32_t frequency_hz : {262u, 1000u, 2093u, 2960u, 3951u}) {
    SCOPED_TRACE(frequency_hz);
    const std::vector<float> tone = RenderTone(frequency_hz, 1 << 16);
    EXPECT_LE(audio::WorstNonHarmonicDbc(tone, kRateHz, frequency_hz, 5000.0), -50.0);
  }
}

TEST(SquareSynth, AmplitudeIsAboutMinus12Dbfs) {
  const std::vector<float> tone = RenderTone(440, kRateHz);
  double sum = 0.0;
  for (float s : tone) sum += double{s} * s;
  const double rms_db = 10.0 * std::log10(sum / static_cast<double>(tone.size()));
  // A square wave's RMS is its level, so -12 dB means about 0.25, and half a decibel either way
  // allows 0.237 to 0.266.
  EXPECT_NEAR(rms_db, -12.0, 0.5);
  // The peak may exceed that level, because band-limited edges overshoot.
  EXPECT_LT(*std::max_element(tone.begin(), tone.end()), 0.35f);
}

TEST(SquareSynth, StoppingMidCycleFadesToExactSilenceWithoutAStep) {
  SquareSynth synth(kRateHz);
  synth.SetFrequency(440);
  // 4800 samples hold 44 whole cycles of 440 Hz, so 27 more stop near the middle of a half cycle
  // of 54.5 samples, where a plain cut would jump by the full level.
  std::vector<float> steady(kRateHz / 10 + 27);  // ends inside a high half-cycle
  synth.Render(steady);
  float steady_slope = 0.0f;
  // Starting at sample 2400 leaves out the fade-in; the steepest step found is one of the tone's
  // own edges, the yardstick for the fade.
  for (std::size_t i = kRateHz / 20; i < steady.size(); ++i) {
    steady_slope = std::max(steady_slope, std::abs(steady[i] - steady[i - 1]));
  }
  synth.SetFrequency(0);
  std::vector<float> tail(400);
  synth.Render(tail);
  // The step across the two buffers counts too, since a click would show there first.
  float tail_slope = std::abs(tail[0] - steady.back());
  for (std::size_t i = 1; i < tail.size(); ++i) {
    tail_slope = std::max(tail_slope, std::abs(tail[i] - tail[i - 1]));
  }
  EXPECT_LE(tail_slope, steady_slope);
  for (std::size_t i = 200; i < tail.size(); ++i) {
    ASSERT_EQ(tail[i], 0.0f) << i;
  }
}

TEST(SquareSynth, BufferSizesDoNotChangeTheSamples) {
  // Tone changes, a fade, a silence and a tone above half the rate, each held a while.
  const std::vector<std::pair<std::uint32_t, std::size_t>> script = {
      {440, 1000}, {7902, 701}, {0, 300}, {3000, 2048}, {30'000, 500}, {1000, 999}, {0, 200}};
  auto render = [&](const std::vector<std::size_t>& piece_sizes) {
    SquareSynth synth(kRateHz);
    std::vector<float> out;
    std::size_t next_piece = 0;
    for (const auto& [frequency_hz, samples] : script) {
      synth.SetFrequency(frequency_hz);
      for (std::size_t done = 0; done < samples;) {
        // A piece ends at the latest where the script changes tone, as SetFrequency can only be
        // called between buffers. The size index runs on across tones, so the cuts fall at varying
        // places.
        const std::size_t n =
            std::min(samples - done, piece_sizes[next_piece++ % piece_sizes.size()]);
        std::vector<float> piece(n);
        synth.Render(piece);
        out.insert(out.end(), piece.begin(), piece.end());
        done += n;
      }
    }
    return out;
  };
  // A list of one size, larger than any entry of the script, so each tone is rendered in a single
  // call.
  const std::vector<float> whole = render({1 << 20});
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{1}, {255, 256, 257}, {3, 512, 7}}) {
    SCOPED_TRACE(::testing::PrintToString(sizes));
    const std::vector<float> pieces = render(sizes);
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      ASSERT_NEAR(pieces[i], whole[i], 1e-6f) << i;
    }
  }
}

// Band-limited edges are centred, so the output crosses zero at each edge.
std::vector<double> ZeroCrossings(std::span<const float> samples) {
  std::vector<double> crossings;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) {
      // Linear interpolation between the two samples: 0.1 followed by -0.3 crosses a quarter of
      // the way. The signs differ, so the divisor is not zero.
      crossings.push_back(static_cast<double>(i - 1) +
                          samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  return crossings;
}

TEST(SquareSynth, ToneChangeKeepsTheShareOfTheHalfCycleLeft) {
  struct Case {
    std::size_t change_sample;  // 1000 Hz until here: half cycles of 24 samples
    std::uint32_t frequency_hz;
    double first_edge_sample;
    double half_cycle_samples;
  };
  // Sample 4806 is 200.25 half cycles of 1000 Hz, which leaves 0.75 of one: at 500 Hz the next
  // edge comes 0.75 * 48 = 36 samples later, at 4842.
  const Case cases[] = {
      {4806, 500, 4806 + 0.75 * 48, 48},  // a quarter into a half cycle
      {4806, 3000, 4806 + 0.75 * 8, 8},
      {4824, 500, 4824 + 48, 48},              // right at an edge: a whole half cycle to go
      {4823, 2000, 4823 + 1.0 / 24 * 12, 12},  // one sample before it
      {4812, 7902, 4812 + 0.5 * 48'000.0 / 2 / 7902, 48'000.0 / 2 / 7902},
      {6, 7902, 6 + 0.75 * 48'000.0 / 2 / 7902, 48'000.0 / 2 / 7902},  // still fading in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change_sample);
    SCOPED_TRACE(c.frequency_hz);
    SquareSynth synth(kRateHz);
    synth.SetFrequency(1000);
    std::vector<float> out(c.change_sample + 400);
    synth.Render(std::span(out).first(c.change_sample));
    synth.SetFrequency(c.frequency_hz);
    synth.Render(std::span(out).subspan(c.change_sample));
    // From half a sample on, past an edge of the old tone right at the change.
    std::vector<double> crossings =
        ZeroCrossings(std::span(out).subspan(c.change_sample + SquareSynth::kLatencySamples));
    std::erase_if(crossings, [](double at) { return at < 0.5; });
    ASSERT_GE(crossings.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      const double expected = c.first_edge_sample + static_cast<double>(k) * c.half_cycle_samples;
      EXPECT_NEAR(crossings[k] + static_cast<double>(c.change_sample), expected, 0.05) << k;
    }
  }
}

TEST(SquareSynth, QueueOnsetsFallWithinOneSampleOfTheirTickAfter10000Ticks) {
  for (int rate_hz : {48'000, 44'100, 22'050}) {
    SCOPED_TRACE(rate_hz);
    NoteQueue queue;
    std::vector<std::int64_t> onset_ticks;
    std::int64_t tick = 0;
    for (int i = 0; i < 18; ++i) {
      // The long first silence puts every onset thousands of ticks in, where a rounding error that
      // adds up per tick would show. The last onset is at tick 11703.
      const std::int64_t silence = i == 0 ? 9'000 : 37 + 11 * i;
      queue.Add({0, silence});
      tick += silence;
      onset_ticks.push_back(tick);
      queue.Add({i % 2 ? 523u : 3951u, 23});
      tick += 23;
    }
    ASSERT_GT(onset_ticks.back(), 10'000);
    queue.Start(0);

    SquareSynth synth(rate_hz);
    const auto sample_of = [&](std::int64_t at_tick) {
      return SampleRate(rate_hz).SampleOf(MusicTicks(at_tick)).count();
    };
    std::vector<float> out(static_cast<std::size_t>(sample_of(tick) + 1000));
    for (std::size_t at = 0; at < out.size(); at += 512) {
      const std::size_t n = std::min<std::size_t>(512, out.size() - at);
      RenderQueue(queue, synth, Samples(static_cast<std::int64_t>(at)),
                  std::span(out).subspan(at, n));
    }
    std::size_t from = static_cast<std::size_t>(sample_of(onset_ticks.front() - 30));
    for (std::int64_t onset : onset_ticks) {
      const auto it = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                                   [](float s) { return std::abs(s) > 0.002f; });
      ASSERT_NE(it, out.end());
      const auto found = static_cast<std::int64_t>(it - out.begin());
      const std::int64_t expected = sample_of(onset) + SquareSynth::kLatencySamples;
      EXPECT_LE(std::abs(found - expected), 1) << "onset tick " << onset;
      // The shortest gap between notes is 48 ticks, so 30 ticks after a note's end the search
      // resumes in silence, past the old tone's fade and before the next onset.
      from = static_cast<std::size_t>(sample_of(onset + 23 + 30));
    }
  }
}

TEST(SquareSynth, QueueStartedBetweenBuffersSoundsFromItsTicksSampleNotTheBuffersStart) {
  constexpr SampleRate kRate(48'000);
  SquareSynth synth(kRate.hz());
  NoteQueue queue;
  // Filled with ones so that an idle RenderQueue that left its buffer untouched would be taken for
  // an onset at sample 0.
  std::vector<float> out(4096, 1.0f);
  RenderQueue(queue, synth, Samples(0), std::span(out).subspan(0, 512));  // idle: silence
  // The device has rendered 512 samples; the next tick falls inside the next buffer.
  const MusicTicks start_tick = kRate.TickAtOrAfter(Samples(512));
  const std::int64_t start_sample = kRate.SampleOf(start_tick).count();
  // Keeps the expected onset more than the tolerance of one sample away from the buffer's start,
  // so that starting at 512 would fail.
  ASSERT_GT(start_sample, 512 + 2);
  queue.Add({440, 100});
  queue.Start(start_tick.count());
  for (std::size_t at = 512; at < out.size(); at += 512) {
    RenderQueue(queue, synth, Samples(static_cast<std::int64_t>(at)),
                std::span(out).subspan(at, 512));
  }
  const auto it =
      std::find_if(out.begin(), out.end(), [](float s) { return std::abs(s) > 0.002f; });
  ASSERT_NE(it, out.end());
  EXPECT_LE(std::abs(static_cast<std::int64_t>(it - out.begin()) -
                     (start_sample + SquareSynth::kLatencySamples)),
            1);
}

}  // namespace
}  // namespace dawn
