#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dawn {

// A RIFF WAVE file: 16-bit PCM, mono.
std::string WavFile(std::span<const std::int16_t> samples, int sample_rate_hz);

}  // namespace dawn
