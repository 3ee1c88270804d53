#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace dawn {

// Band-limited square waves: a naive square corrected at each edge by a
// windowed-sinc BLEP residual, so no harmonic above the band folds back as an
// audible alias. The output runs kLatencySamples behind the input (the BLEP is
// centred on the edge). The phase runs on across tone changes; tones fade in
// and out over a millisecond so no edge of a tone leaves a step or a DC offset.
class SquareSynth {
 public:
  static constexpr int kLatencySamples = 16;
  static constexpr float kAmplitude = 0.25f;  // about -12 dBFS

  explicit SquareSynth(int sample_rate_hz);

  // The tone from the next sample on; 0 Hz, or a tone above half the rate, is silence.
  void SetFrequency(std::uint32_t frequency_hz);
  void Render(std::span<float> out);

  int sample_rate_hz() const { return sample_rate_hz_; }

 private:
  static constexpr int kTaps = 2 * kLatencySamples;
  static constexpr int kBlockSamples = 256;

  void RenderBlock(std::span<float> out);
  void AddLevel(int from, int to);
  void AddEdge(int first_sample_after, double before, float step);

  int sample_rate_hz_;
  // Samples per half cycle; 0 until the first tone.
  double half_period_samples_ = 0.0;
  // From the next input sample to the next edge, in (0, half_period_samples_].
  double to_edge_samples_ = 0.0;
  float level_ = 1.0f;  // naive square's current value
  float gain_ = 0.0f;
  float target_gain_ = 0.0f;
  float gain_step_;
  // Output being built: slot s holds input sample s - kLatencySamples of the
  // block; the first kTaps slots carry over from the block before.
  std::array<float, kBlockSamples + kTaps> pending_{};
};

// A rendered sample as 16-bit PCM, full scale at 1.
inline std::int16_t ToPcm16(float sample) {
  return static_cast<std::int16_t>(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace dawn
