/*
 * Builds a mono 16-bit PCM WAV in memory: a 44-byte header, then the samples in order. One helper
 * writes each number low byte first, whatever the host's byte order.
 */
#include "app/wav_file.h"

namespace dawn {
namespace {

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string WavFile(std::span<const std::int16_t> samples, int sample_rate_hz) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBitsPerSample = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * kBlockAlign);
  const auto rate = static_cast<std::uint32_t>(sample_rate_hz);

  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8 leading bytes, so it is 44 - 8 = 36 plus the data; 100
  // samples give 236.
  AppendLittleEndian(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  AppendLittleEndian(out, 16, 4);  // fmt chunk size
  AppendLittleEndian(out, 1, 2);   // PCM
  AppendLittleEndian(out, kChannels, 2);
  AppendLittleEndian(out, rate, 4);
  AppendLittleEndian(out, rate * kBlockAlign, 4);  // bytes per second
  AppendLittleEndian(out, kBlockAlign, 2);
  AppendLittleEndian(out, kBitsPerSample, 2);
  out += "data";
  AppendLittleEndian(out, data_bytes, 4);
  for (std::int16_t sample : samples) {
    // Going through uint16_t keeps a negative sample's two's-complement bits: -2 becomes 0xFFFE,
    // written FE FF.
    AppendLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
  }
  return out;
}

}  // namespace dawn
