#pragma once

// Readers for the files the program records, written apart from the
// program's own writers so that a test reads what any player would.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dawn::testing {

struct CastFileEvent {
  double seconds = 0;
  std::string time_text;  // the number as written
  std::string code;       // "o"
  std::string data;       // the decoded bytes
};

struct CastFile {
  std::string header;  // the first line, as written
  std::vector<CastFileEvent> events;
};

// Reads an asciicast v2 file: a header line, then one [time, code, data]
// array a line. The data strings are decoded from JSON (escapes, \u with
// surrogate pairs) to UTF-8. nullopt, with the reason in `error`, for a file
// that is not that.
std::optional<CastFile> ParseCast(std::string_view text, std::string* error = nullptr);

struct WavFileContents {
  int format = 0;  // 1: PCM
  int channels = 0;
  int sample_rate_hz = 0;
  int bits_per_sample = 0;
  std::vector<std::int16_t> samples;
};

// Reads a RIFF WAVE file with a 16-bit PCM data chunk; nullopt if it is not one.
std::optional<WavFileContents> ParseWav(std::string_view bytes);

std::vector<float> ToFloat(const std::vector<std::int16_t>& samples);

std::string ReadWholeFile(const std::string& path);

}  // namespace dawn::testing
