#include "music/square_synth.h"

#include <cmath>
#include <numbers>

namespace dawn {
namespace {

constexpr int kHalfTaps = SquareSynth::kLatencySamples;
constexpr int kOversampling = 128;
constexpr double kCutoff = 0.42;  // of the sample rate

// The band-limited unit step, x in samples from the edge; the residual is
// that minus the ideal step. The step itself is tabled (it is smooth, so it
// interpolates well) and the ideal step subtracted exactly.
class BlepTable {
 public:
  BlepTable() {
    const int size = 2 * kHalfTaps * kOversampling + 1;
    std::vector<double> impulse(static_cast<std::size_t>(size));
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
      const double x = static_cast<double>(i - kHalfTaps * kOversampling) / kOversampling;
      const double arg = 2.0 * kCutoff * x;
      const double sinc =
          x == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
      // Blackman-Harris window over [-kHalfTaps, kHalfTaps].
      const double w = 2.0 * std::numbers::pi * (i / static_cast<double>(size - 1));
      const double window =
          0.35875 - 0.48829 * std::cos(w) + 0.14128 * std::cos(2 * w) - 0.01168 * std::cos(3 * w);
      impulse[static_cast<std::size_t>(i)] = sinc * window;
      sum += sinc * window;
    }
    step_.resize(static_cast<std::size_t>(size));
    // Trapezoids, so the step is centred on x = 0.
    double running = 0.0;
    for (int i = 0; i < size; ++i) {
      const double previous = i > 0 ? impulse[static_cast<std::size_t>(i - 1)] : 0.0;
      running += 0.5 * (previous + impulse[static_cast<std::size_t>(i)]) / sum;
      step_[static_cast<std::size_t>(i)] = running;
    }
  }

  // The residual at x in (-kHalfTaps, kHalfTaps).
  double Residual(double x) const {
    const double ideal = x >= 0.0 ? 1.0 : 0.0;
    const double index = (x + kHalfTaps) * kOversampling;
    const auto i = static_cast<std::size_t>(index);
    if (i + 1 >= step_.size()) return 0.0;
    const double frac = index - static_cast<double>(i);
    return step_[i] + (step_[i + 1] - step_[i]) * frac - ideal;
  }

 private:
  std::vector<double> step_;
};

const BlepTable& Blep() {
  static const BlepTable table;
  return table;
}

}  // namespace

SquareSynth::SquareSynth(int sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz),
      gain_step_(1000.0f / static_cast<float>(sample_rate_hz > 0 ? sample_rate_hz : 1)) {
  Blep();
}

void SquareSynth::SetFrequency(std::uint32_t frequency_hz) {
  const double increment = static_cast<double>(frequency_hz) / sample_rate_hz_;
  if (frequency_hz == 0 || increment >= 0.5) {
    target_gain_ = 0.0f;
    return;
  }
  increment_ = increment;
  target_gain_ = 1.0f;
}

// An edge of `step` at `position` samples (0 < position <= 1) after the sample
// now being produced: the ring gets the band-limited residual around it.
void SquareSynth::AddEdge(double position, double step) {
  // Slot k of the ring is output sample (now + k - kLatencySamples).
  for (int k = 0; k < kRingSize; ++k) {
    const double x = static_cast<double>(k - kLatencySamples) - position;
    if (x <= -kHalfTaps || x >= kHalfTaps) continue;
    ring_[(cursor_ + static_cast<std::size_t>(k)) % kRingSize] += step * Blep().Residual(x);
  }
}

void SquareSynth::Render(std::span<float> out) {
  for (float& sample : out) {
    if (gain_ != target_gain_) {
      gain_ = gain_ < target_gain_ ? std::min(target_gain_, gain_ + gain_step_)
                                   : std::max(target_gain_, gain_ - gain_step_);
    }
    ring_[(cursor_ + kLatencySamples) % kRingSize] += level_ * gain_;
    // Edges between this sample and the next, at their exact fractional place.
    if (gain_ > 0.0f || target_gain_ > 0.0f) {
      const double next = phase_ + increment_;
      if (phase_ < 0.5 && next >= 0.5) {
        AddEdge((0.5 - phase_) / increment_, -2.0 * gain_);
        level_ = -1.0;
      }
      if (next >= 1.0) {
        AddEdge((1.0 - phase_) / increment_, 2.0 * gain_);
        level_ = 1.0;
      }
      phase_ = next >= 1.0 ? next - 1.0 : next;
    }
    // The sample kLatencySamples back is complete.
    sample = static_cast<float>(ring_[cursor_] * kAmplitude);
    ring_[cursor_] = 0.0;
    cursor_ = (cursor_ + 1) % kRingSize;
  }
}

}  // namespace dawn
