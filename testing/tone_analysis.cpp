/*
 * Finds the tones in a recording and measures when they sound and at what frequency. FindTones
 * splits the samples by loudness against the peak; FindToneSpans takes its rough edges, measures
 * each tone's steady level and moves the edges to where the fades pass half of it. Its spans are
 * in fractional samples, whereas FindTones reports seconds. ReadFloatSamples loads raw samples
 * from a file.
 */
#include "testing/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>

namespace dawn::testing {

std::vector<HeardTone> FindTones(std::span<const float> samples, int sample_rate_hz,
                                 double min_gap_seconds) {
  std::vector<HeardTone> tones;
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  // Silence and empty input give no tones.
  if (peak <= 0) return tones;
  // Relative to the loudest sample, so the recording's volume does not matter, but a tone under a
  // twentieth of the peak is not heard.
  const float threshold = 0.05f * peak;
  const auto min_gap = static_cast<std::size_t>(min_gap_seconds * sample_rate_hz);
  const double rate = sample_rate_hz;

  std::size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && std::fabs(samples[i]) <= threshold) ++i;
    if (i == samples.size()) break;
    const std::size_t onset = i;
    std::size_t last_loud = i;
    // Quiet stretches shorter than min_gap, including the wave's own zero crossings, stay inside
    // the tone.
    while (i < samples.size() && i - last_loud < min_gap) {
      if (std::fabs(samples[i]) > threshold) last_loud = i;
      ++i;
    }
    HeardTone tone;
    tone.onset_seconds = static_cast<double>(onset) / rate;
    // One past the last loud sample, which leaves out the silence that ended the tone.
    tone.end_seconds = static_cast<double>(last_loud + 1) / rate;

    // Rising zero crossings away from the edges, placed between samples.
    const auto margin = static_cast<std::size_t>(0.002 * rate);
    std::vector<double> rising;
    // Skips 2 ms at each end, 96 samples at 48000 Hz; the extra 1 keeps samples[k - 1] inside the
    // margin too.
    for (std::size_t k = onset + margin + 1; k + margin <= last_loud; ++k) {
      const float a = samples[k - 1];
      const float b = samples[k];
      if (a < 0 && b >= 0) rising.push_back(static_cast<double>(k - 1) + a / (a - b));
    }
    // Needs at least two whole periods; otherwise the frequency keeps its initial value.
    if (rising.size() >= 3) {
      tone.frequency_hz =
          static_cast<double>(rising.size() - 1) / ((rising.back() - rising.front()) / rate);
    }
    tones.push_back(tone);
  }
  return tones;
}

namespace {

// Level needs nine samples of one sign in a row, so a wave whose half period is shorter yields no
// levels at all.
constexpr std::ptrdiff_t kEdgeMargin = 4;

// |samples[n]|, or nullopt within kEdgeMargin of a sign change.
std::optional<double> Level(std::span<const float> samples, std::ptrdiff_t n) {
  const auto size = static_cast<std::ptrdiff_t>(samples.size());
  // This also covers a negative n, which occurs when a tone starts within the margin of the
  // recording's beginning.
  if (n - kEdgeMargin < 0 || n + kEdgeMargin >= size) return std::nullopt;
  const bool positive = samples[static_cast<std::size_t>(n)] > 0;
  for (std::ptrdiff_t k = n - kEdgeMargin; k <= n + kEdgeMargin; ++k) {
    if ((samples[static_cast<std::size_t>(k)] > 0) != positive) return std::nullopt;
  }
  return std::fabs(samples[static_cast<std::size_t>(n)]);
}

// The fade in [from, from + count) fitted with a straight line through the
// levels between a fifth and four fifths of `level`, where that line passes
// level / 2.
std::optional<double> HalfLevelCrossing(std::span<const float> samples, std::ptrdiff_t from,
                                        std::ptrdiff_t count, double level) {
  double n_sum = 0, y_sum = 0, nn_sum = 0, ny_sum = 0;
  int points = 0;
  for (std::ptrdiff_t n = from; n < from + count; ++n) {
    const auto y = Level(samples, n);
    // The flat parts before and after the fade would tilt the line.
    if (!y || *y < 0.2 * level || *y > 0.8 * level) continue;
    const auto x = static_cast<double>(n - from);
    n_sum += x;
    y_sum += *y;
    nn_sum += x * x;
    ny_sum += x * *y;
    ++points;
  }
  // Any two points fit a line exactly, so at least three are asked for.
  if (points < 3) return std::nullopt;
  const double slope = (points * ny_sum - n_sum * y_sum) / (points * nn_sum - n_sum * n_sum);
  const double intercept = (y_sum - slope * n_sum) / points;
  if (slope == 0) return std::nullopt;
  // Solves the line for level / 2: slope 0.01, intercept 0.1 and level 0.8 give 30 samples after
  // from. A falling fade works alike with a negative slope.
  return static_cast<double>(from) + (level / 2 - intercept) / slope;
}

}  // namespace

std::vector<ToneSpan> FindToneSpans(std::span<const float> samples, int sample_rate_hz,
                                    double min_gap_seconds) {
  std::vector<ToneSpan> spans;
  const double rate = sample_rate_hz;
  for (const HeardTone& tone : FindTones(samples, sample_rate_hz, min_gap_seconds)) {
    // Rounding recovers the sample number from seconds, where truncation could land one too low.
    const auto onset = static_cast<std::ptrdiff_t>(std::lround(tone.onset_seconds * rate));
    const auto end = static_cast<std::ptrdiff_t>(std::lround(tone.end_seconds * rate));
    // The steady level: the median away from the fades.
    const auto margin = static_cast<std::ptrdiff_t>(0.002 * rate);
    std::vector<double> levels;
    for (std::ptrdiff_t n = onset + margin; n < end - margin; ++n) {
      if (auto level = Level(samples, n)) levels.push_back(*level);
    }
    // A tone of about 4 ms or less has nothing between its margins, so there can be fewer spans
    // than tones.
    if (levels.empty()) continue;
    // Only the middle element has to be in its sorted place for the median.
    std::nth_element(levels.begin(),
                     levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    const double level = levels[levels.size() / 2];
    // The window reaches 2 ms to either side of the rough edge, as the threshold is passed partway
    // through the fade.
    const auto rise = HalfLevelCrossing(samples, onset - margin, 2 * margin, level);
    const auto fall = HalfLevelCrossing(samples, end - margin, 2 * margin, level);
    if (!rise || !fall) continue;
    spans.push_back({*rise, *fall, tone.frequency_hz});
  }
  return spans;
}

std::vector<float> ReadFloatSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // The division drops an incomplete last sample: 10 bytes give 2. A file that cannot be opened
  // gives an empty result.
  std::vector<float> samples(bytes.size() / sizeof(float));
  // Copying the bytes into floats avoids reading floats through a char buffer; the file must be in
  // the machine's byte order.
  std::copy_n(bytes.data(), samples.size() * sizeof(float),
              reinterpret_cast<char*>(samples.data()));
  return samples;
}

}  // namespace dawn::testing
