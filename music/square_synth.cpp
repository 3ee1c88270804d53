#include "music/square_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace dawn {
namespace {

// A tone fades in and out over a millisecond.
constexpr float kFadesPerSecond = 1000.0f;

constexpr int kHalfTaps = SquareSynth::kLatencySamples;
constexpr int kOversampling = 128;
constexpr int kPhases = 64;  // of the tabled residual; linear in between
static_assert(kOversampling % kPhases == 0);
constexpr double kCutoff = 0.42;  // of the sample rate

// The band-limited unit step's residual (it minus the ideal step) at the
// 2 * kHalfTaps samples around an edge, for kPhases + 1 places of the edge
// between two samples. Row j is for an edge j / kPhases of a sample before
// sample 0, the first one past it; entry k for sample k - kHalfTaps. Both ends
// are rows, so a place in between interpolates without a wrap.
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
    // Trapezoids, so the step is centred on x = 0.
    std::vector<double> step(static_cast<std::size_t>(size));
    double running = 0.0;
    for (int i = 0; i < size; ++i) {
      const double previous = i > 0 ? impulse[static_cast<std::size_t>(i - 1)] : 0.0;
      running += 0.5 * (previous + impulse[static_cast<std::size_t>(i)]) / sum;
      step[static_cast<std::size_t>(i)] = running;
    }
    for (int j = 0; j <= kPhases; ++j) {
      for (int k = 0; k < 2 * kHalfTaps; ++k) {
        // Sample k - kHalfTaps lies (k - kHalfTaps + j / kPhases) samples from the edge.
        const int index = k * kOversampling + j * (kOversampling / kPhases);
        const double ideal = k >= kHalfTaps ? 1.0 : 0.0;
        rows_[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] =
            static_cast<float>(step[static_cast<std::size_t>(index)] - ideal);
      }
    }
  }

  const float* Row(int phase) const { return rows_[static_cast<std::size_t>(phase)].data(); }

 private:
  std::array<std::array<float, 2 * kHalfTaps>, kPhases + 1> rows_{};
};

const BlepTable& Blep() {
  static const BlepTable table;
  return table;
}

}  // namespace

SquareSynth::SquareSynth(int sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz),
      gain_step_(kFadesPerSecond / static_cast<float>(sample_rate_hz > 0 ? sample_rate_hz : 1)) {
  Blep();
}

void SquareSynth::SetFrequency(std::uint32_t frequency_hz) {
  if (frequency_hz == 0 || 2 * std::int64_t{frequency_hz} >= sample_rate_hz_) {
    target_gain_ = 0.0f;
    return;
  }
  const double half_period = sample_rate_hz_ / (2.0 * frequency_hz);
  if (half_period != half_period_samples_) {
    // The same share of the half cycle is left at the new pitch.
    to_edge_samples_ = half_period_samples_ > 0.0
                           ? to_edge_samples_ * (half_period / half_period_samples_)
                           : half_period;
    half_period_samples_ = half_period;
  }
  target_gain_ = 1.0f;
}

void SquareSynth::Render(std::span<float> out) {
  while (!out.empty()) {
    const std::size_t n = std::min<std::size_t>(out.size(), kBlockSamples);
    RenderBlock(out.first(n));
    out = out.subspan(n);
  }
}

void SquareSynth::RenderBlock(std::span<float> out) {
  const int n = static_cast<int>(out.size());
  int i = 0;
  // Fading: sample by sample, and the edges stop once the gain is down to 0.
  while (i < n && gain_ != target_gain_) {
    gain_ = gain_ < target_gain_ ? std::min(target_gain_, gain_ + gain_step_)
                                 : std::max(target_gain_, gain_ - gain_step_);
    pending_[static_cast<std::size_t>(kHalfTaps + i)] += level_ * gain_;
    if (gain_ > 0.0f || target_gain_ > 0.0f) {
      if (to_edge_samples_ <= 1.0) {
        AddEdge(i + 1, 1.0 - to_edge_samples_, -2.0f * level_ * gain_);
        level_ = -level_;
        to_edge_samples_ += half_period_samples_;
      }
      to_edge_samples_ -= 1.0;
    }
    ++i;
  }
  // Steady: the level is constant between edges, and a silence has none.
  if (i < n && gain_ > 0.0f) {
    while (true) {
      auto before_edge = static_cast<int>(to_edge_samples_);
      if (before_edge < to_edge_samples_) ++before_edge;
      const int edge_sample = i + before_edge;  // the first sample past the edge
      if (edge_sample > n) break;
      AddLevel(i, edge_sample);
      const double before = before_edge - to_edge_samples_;
      AddEdge(edge_sample, before, -2.0f * level_ * gain_);
      level_ = -level_;
      to_edge_samples_ = half_period_samples_ - before;
      i = edge_sample;
    }
    AddLevel(i, n);
    to_edge_samples_ -= n - i;
  }
  for (int s = 0; s < n; ++s) {
    out[static_cast<std::size_t>(s)] = pending_[static_cast<std::size_t>(s)] * kAmplitude;
  }
  std::memmove(pending_.data(), pending_.data() + n, kTaps * sizeof(float));
  std::fill_n(pending_.begin() + kTaps, n, 0.0f);
}

void SquareSynth::AddLevel(int from, int to) {
  const float value = level_ * gain_;
  float* slot = pending_.data() + kHalfTaps;
  for (int s = from; s < to; ++s) slot[s] += value;
}

// An edge of `step`, `before` (0 <= before < 1) samples ahead of input sample
// `first_sample_after` of the block: the residual goes on the kTaps samples
// around it.
void SquareSynth::AddEdge(int first_sample_after, double before, float step) {
  const double place = before * kPhases;
  const int phase = static_cast<int>(place);
  const auto weight = static_cast<float>(place - phase);
  const BlepTable& table = Blep();
  const float* lower = table.Row(phase);
  const float* upper = table.Row(phase + 1);
  float* slot = pending_.data() + first_sample_after;
  for (int k = 0; k < kTaps; ++k) slot[k] += step * (lower[k] + weight * (upper[k] - lower[k]));
}

}  // namespace dawn
