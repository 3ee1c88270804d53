/*
 * Measures the spectrum, unwanted components and pitch of audio held in memory.
 * WorstNonHarmonicDbc searches the bins of MagnitudeSpectrum, while MeasuredFrequencyHz works on
 * the samples directly and Cents expresses the distance between two frequencies. Magnitudes are
 * not scaled by length or window, so only their ratios within one spectrum carry meaning.
 */
#pragma once

// Measurements on rendered audio, shared by the tests and the benchmarks.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace dawn::audio {

// Magnitudes of the Blackman-Harris windowed spectrum of the first 2^k samples.
inline std::vector<double> MagnitudeSpectrum(std::span<const float> samples) {
  // The transform below needs a power of two, so the rest is dropped: 3000 samples use the first
  // 2048.
  std::size_t n = 1;
  while (n * 2 <= samples.size()) n *= 2;
  std::vector<std::complex<double>> data(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double window =
        0.35875 - 0.48829 * std::cos(w) + 0.14128 * std::cos(2 * w) - 0.01168 * std::cos(3 * w);
    data[i] = samples[i] * window;
  }
  // Puts the data in bit-reversed order, which the in-place passes below need. For n = 8, j runs
  // 4, 2, 6, 1, 5, 3, 7; swapping only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto a = data[i + k];
        const auto b = data[i + k + len / 2] * w;
        data[i + k] = a + b;
        data[i + k + len / 2] = a - b;
        w *= step;
      }
    }
  }
  std::vector<double> magnitude(n / 2);
  // The input is real, so the upper half would only mirror these bins.
  for (std::size_t i = 0; i < n / 2; ++i) magnitude[i] = std::abs(data[i]);
  return magnitude;
}

// The strongest component that is not a harmonic of `frequency_hz`, below
// `limit_hz`, in dB relative to the fundamental.
inline double WorstNonHarmonicDbc(std::span<const float> samples, double sample_rate_hz,
                                  double frequency_hz, double limit_hz) {
  const std::vector<double> magnitude = MagnitudeSpectrum(samples);
  // The spectrum holds half the transform's length: 1024 bins at 48000 Hz are 23.4375 Hz apart.
  const double bin_hz = sample_rate_hz / (2.0 * static_cast<double>(magnitude.size()));
  constexpr double kGuardBins = 8.0;  // the window's main lobe and a margin
  auto near_harmonic = [&](std::size_t bin) {
    const double f = static_cast<double>(bin) * bin_hz;
    const double k = std::round(f / frequency_hz);
    // Without k >= 1, the bins around zero would pass as a harmonic.
    return k >= 1 && std::abs(f - k * frequency_hz) <= kGuardBins * bin_hz;
  };
  double fundamental = 0.0;
  double worst = 0.0;
  for (std::size_t bin = 1; bin < magnitude.size(); ++bin) {
    const double f = static_cast<double>(bin) * bin_hz;
    if (std::abs(f - frequency_hz) <= kGuardBins * bin_hz) {
      fundamental = std::max(fundamental, magnitude[bin]);
    } else if (f < limit_hz && f > kGuardBins * bin_hz && !near_harmonic(bin)) {
      worst = std::max(worst, magnitude[bin]);
    }
  }
  // The floor keeps the logarithm finite when nothing was found; a ratio of 0.001 gives -60 dB.
  return 20.0 * std::log10(std::max(worst, 1e-300) / fundamental);
}

// The frequency from the rising zero crossings, interpolated between samples.
inline double MeasuredFrequencyHz(std::span<const float> samples, double sample_rate_hz) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      // A step from -0.25 to 0.75 crosses zero 0.25 of a sample after i - 1.
      const double t = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // There is one period fewer than crossings: 5 crossings spanning 400 samples at 48000 Hz give
  // 480 Hz.
  return (crossings - 1) * sample_rate_hz / (last - first);
}

// Positive when the measured frequency is the higher; an octave is 1200. Both must be above zero.
inline double Cents(double measured, double expected) {
  return 1200.0 * std::log2(measured / expected);
}

}  // namespace dawn::audio
