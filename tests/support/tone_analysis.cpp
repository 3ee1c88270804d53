/*
 * Finds the separate tones in a recording and measures when they start, when they end and at what
 * pitch, with loudness judged against the recording's own peak; a second function loads samples
 * from a raw file of floats.
 */
#include "tests/support/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>

namespace dawn::testing {

std::vector<HeardTone> FindTones(std::span<const float> samples, int sample_rate_hz,
                                 double min_gap_seconds) {
  std::vector<HeardTone> tones;
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  if (peak <= 0) return tones;
  const float threshold = 0.05f * peak;
  const auto min_gap = static_cast<std::size_t>(min_gap_seconds * sample_rate_hz);
  const double rate = sample_rate_hz;

  std::size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && std::fabs(samples[i]) <= threshold) ++i;
    if (i == samples.size()) break;
    const std::size_t onset = i;
    std::size_t last_loud = i;
    // A tone ends after min_gap quiet samples or with the recording; shorter dips, such as its own
    // zero crossings, do not split it.
    while (i < samples.size() && i - last_loud < min_gap) {
      if (std::fabs(samples[i]) > threshold) last_loud = i;
      ++i;
    }
    HeardTone tone;
    tone.onset_seconds = static_cast<double>(onset) / rate;
    tone.end_seconds = static_cast<double>(last_loud + 1) / rate;

    // Rising zero crossings away from the edges, placed between samples.
    const auto margin = static_cast<std::size_t>(0.002 * rate);
    std::vector<double> rising;
    for (std::size_t k = onset + margin + 1; k + margin <= last_loud; ++k) {
      const float a = samples[k - 1];
      const float b = samples[k];
      if (a < 0 && b >= 0) rising.push_back(static_cast<double>(k - 1) + a / (a - b));
    }
    if (rising.size() >= 3) {
      // N crossings enclose N - 1 cycles: 45 of them spanning 0.1 s give 440 Hz.
      tone.frequency_hz =
          static_cast<double>(rising.size() - 1) / ((rising.back() - rising.front()) / rate);
    }
    tones.push_back(tone);
  }
  return tones;
}

std::vector<float> ReadFloatSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // Keeps whole floats only: with four-byte floats, 10 bytes give two samples and the last two
  // bytes are dropped. A file that cannot be opened gives none.
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::copy_n(bytes.data(), samples.size() * sizeof(float),
              reinterpret_cast<char*>(samples.data()));
  return samples;
}

}  // namespace dawn::testing
