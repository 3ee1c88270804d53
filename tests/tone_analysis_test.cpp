/*
 * Checks FindTones against synthesized audio whose onsets, lengths and pitches are known. Render
 * turns a list of bursts into samples with silence between them, and the tests compare what
 * FindTones recovers with that list, or expect nothing from pure silence.
 */
#include "testing/tone_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace dawn::testing {
namespace {

struct Burst {
  double onset_seconds;
  double length_seconds;
  double frequency_hz;
};

// Smooth-edged square waves (a few harmonics), as a band-limited synthesizer makes them.
std::vector<float> Render(const std::vector<Burst>& bursts, int rate, double total_seconds) {
  std::vector<float> out(static_cast<std::size_t>(total_seconds * rate), 0.0f);
  for (const Burst& b : bursts) {
    // The first sample at or after the onset: 0.0103 s at 48 kHz is 494.4, so sample 495. The
    // phase below still counts from the exact onset.
    const auto first = static_cast<std::size_t>(std::ceil(b.onset_seconds * rate));
    const auto count = static_cast<std::size_t>(b.length_seconds * rate);
    for (std::size_t k = 0; k < count; ++k) {
      const double t = static_cast<double>(first + k) / rate - b.onset_seconds;
      double v = 0;
      // Odd harmonics stop below half the sample rate to avoid aliasing; 3951 Hz at 48 kHz gets
      // harmonics 1, 3 and 5.
      for (int h = 1; h * b.frequency_hz < rate / 2.0; h += 2) {
        v += std::sin(2 * std::numbers::pi * h * b.frequency_hz * t) / h;
      }
      out[first + k] = static_cast<float>(0.2 * v);
    }
  }
  return out;
}

TEST(FindTones, TimesAndPitchesEachToneBetweenSilences) {
  constexpr int kRate = 48'000;
  const std::vector<Burst> bursts{{0.0103, 0.211, 523.0},
                                  {0.2486, 0.211, 523.0},
                                  {0.4871, 0.4221, 3951.0},
                                  {0.97, 0.0501, 1760.0}};
  const auto tones = FindTones(Render(bursts, kRate, 1.2), kRate);
  // Must stop the test on a mismatch, as the loop indexes both lists.
  ASSERT_EQ(tones.size(), bursts.size());
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(tones[i].onset_seconds, bursts[i].onset_seconds, 0.0002);
    EXPECT_NEAR(tones[i].end_seconds, bursts[i].onset_seconds + bursts[i].length_seconds, 0.001);
    EXPECT_NEAR(tones[i].frequency_hz, bursts[i].frequency_hz, bursts[i].frequency_hz * 0.002);
  }
}

TEST(FindTones, SilenceHoldsNoTone) {
  EXPECT_TRUE(FindTones(std::vector<float>(48'000, 0.0f), 48'000).empty());
}

}  // namespace
}  // namespace dawn::testing
