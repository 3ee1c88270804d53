#pragma once

#include <span>
#include <string>
#include <vector>

namespace dawn::testing {

// A tone found in a recording: where it starts and ends and its pitch.
struct HeardTone {
  double onset_seconds = 0;
  double end_seconds = 0;
  double frequency_hz = 0;  // 0 when too short to measure
};

// Splits a mono recording into tones separated by silences of at least
// `min_gap_seconds`, timing each from its first sample above a small share of
// the recording's peak and measuring its pitch from its rising zero crossings.
std::vector<HeardTone> FindTones(std::span<const float> samples, int sample_rate_hz,
                                 double min_gap_seconds = 0.004);

// Where a tone's level passes half its steady level, rising and falling, in
// samples to a fraction of one. Fades of one length put each the same delay
// after the tone's start and its end, so fall - rise is the tone's length.
// Samples near the tone's edges (its zero crossings) are passed over: there
// the level is the wave's, not the tone's.
struct ToneSpan {
  double rise_sample = 0;
  double fall_sample = 0;
  double frequency_hz = 0;  // as FindTones measures it
};
std::vector<ToneSpan> FindToneSpans(std::span<const float> samples, int sample_rate_hz,
                                    double min_gap_seconds = 0.004);

// The raw samples SDL's disk audio driver wrote, in the float format asked for.
std::vector<float> ReadFloatSamples(const std::string& path);

}  // namespace dawn::testing
