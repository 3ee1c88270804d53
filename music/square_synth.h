#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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
  static constexpr int kRingSize = 2 * kLatencySamples + 2;

  void AddEdge(double position, double step);

  int sample_rate_hz_;
  double phase_ = 0.0;  // 0 to 1; high in the first half
  double increment_ = 0.0;
  float gain_ = 0.0f;
  float target_gain_ = 0.0f;
  float gain_step_;
  // Output still being built: slot (cursor_ + k) holds sample now + k - latency.
  std::array<double, kRingSize> ring_{};
  std::size_t cursor_ = 0;
  double level_ = 1.0;  // naive square's current value
};

}  // namespace dawn
