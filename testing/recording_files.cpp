/*
 * Reads back the recorded files for tests. ParseCast cuts the text into lines, keeps the first as
 * the header, and runs a fresh Reader along each later line, so one malformed event fails the
 * whole parse. ParseWav walks the chunks of a RIFF file through Little, and needs the format chunk
 * before the data chunk because the sample layout is checked before samples are copied. ToFloat
 * and ReadWholeFile are the steps around these parsers.
 */
#include "testing/recording_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "screen/cp437.h"

namespace dawn::testing {
namespace {

// A forward-only cursor over one line. It views the caller's text without owning it, and a failed
// read may leave the position advanced, so callers give up on the line at the first failure.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ >= text_.size(); }
  void SkipSpaces() {
    while (!at_end() && (text_[position_] == ' ' || text_[position_] == '\t')) ++position_;
  }
  // Skips blanks even when the wanted character is then not there, so spaces between tokens are
  // accepted.
  bool Take(char c) {
    SkipSpaces();
    if (at_end() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  // Gathers the longest run of number characters without checking their grammar: from "1.5, " it
  // returns "1.5" and stops at the comma.
  std::optional<std::string> Number() {
    SkipSpaces();
    const std::size_t start = position_;
    while (!at_end() &&
           std::string_view("0123456789.-+eE").find(text_[position_]) != std::string_view::npos) {
      ++position_;
    }
    if (position_ == start) return std::nullopt;
    return std::string(text_.substr(start, position_ - start));
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (!at_end()) {
      const char c = text_[position_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes of 0x80 and up would be negative and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;  // must be escaped
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return std::nullopt;
      const char escape = text_[position_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto unit = Hex4();
          if (!unit) return std::nullopt;
          std::uint32_t code = *unit;
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!Take('\\') || !Take('u')) return std::nullopt;
            auto low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low surrogate with no high one before it is not a character.
            return std::nullopt;
          }
          AppendUtf8(static_cast<char32_t>(code), out);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<std::uint32_t> Hex4() {
    if (position_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }
  std::string_view text_;
  std::size_t position_ = 0;
};

// Reads a little-endian number by starting at the highest byte: 44 AC 00 00 gives 0xAC44, 44100.
// The caller must have checked that at + size lies within bytes.
std::uint32_t Little(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

std::optional<CastFile> ParseCast(std::string_view text, std::string* error) {
  const auto fail = [&](std::string why) -> std::optional<CastFile> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  CastFile cast;
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Requiring the final newline makes a file cut off in mid-line an error, not a short
    // recording.
    if (end == std::string_view::npos) return fail("the last line has no newline");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++line_number;
    if (line_number == 1) {
      cast.header = line;
      continue;
    }
    Reader reader(line);
    CastFileEvent event;
    auto time = (reader.Take('[') ? reader.Number() : std::nullopt);
    if (!time) return fail("line " + std::to_string(line_number) + ": no time");
    auto code = reader.Take(',') ? reader.String() : std::nullopt;
    // Testing code first keeps a failed code from being followed by a read from wherever the
    // reader stopped.
    auto data = code && reader.Take(',') ? reader.String() : std::nullopt;
    if (!data || !reader.Take(']')) {
      return fail("line " + std::to_string(line_number) + ": not [time, code, data]");
    }
    reader.SkipSpaces();
    if (!reader.at_end()) return fail("line " + std::to_string(line_number) + ": trailing text");
    event.time_text = *time;
    event.seconds = std::strtod(time->c_str(), nullptr);
    event.code = *code;
    event.data = *data;
    cast.events.push_back(std::move(event));
  }
  if (line_number == 0) return fail("empty");
  return cast;
}

std::optional<WavFileContents> ParseWav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  // The RIFF size leaves out its own eight bytes of id and size: a 48-byte file must say 40.
  if (Little(bytes, 4, 4) != bytes.size() - 8) return std::nullopt;
  WavFileContents wav;
  bool have_format = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view id = bytes.substr(at, 4);
    const std::size_t size = Little(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    // Must come before the reads below, which index into the body unchecked.
    if (body + size > bytes.size()) return std::nullopt;
    if (id == "fmt " && size >= 16) {
      wav.format = static_cast<int>(Little(bytes, body, 2));
      wav.channels = static_cast<int>(Little(bytes, body + 2, 2));
      wav.sample_rate_hz = static_cast<int>(Little(bytes, body + 4, 4));
      const std::uint32_t byte_rate = Little(bytes, body + 8, 4);
      const std::uint32_t block_align = Little(bytes, body + 12, 2);
      wav.bits_per_sample = static_cast<int>(Little(bytes, body + 14, 2));
      // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a block
      // of 4 bytes and 176400 bytes a second.
      if (block_align != static_cast<std::uint32_t>(wav.channels * wav.bits_per_sample / 8) ||
          byte_rate != block_align * static_cast<std::uint32_t>(wav.sample_rate_hz)) {
        return std::nullopt;
      }
      have_format = true;
    } else if (id == "data") {
      if (!have_format || wav.bits_per_sample != 16 || size % 2 != 0) return std::nullopt;
      for (std::size_t i = 0; i < size; i += 2) {
        // Going through int16_t restores the sign: 0xFFFF becomes -1.
        wav.samples.push_back(static_cast<std::int16_t>(Little(bytes, body + i, 2)));
      }
      return wav;
    }
    // Chunks start on even offsets, and the pad byte is not in the size: a 5-byte body is followed
    // by one skipped byte.
    at = body + size + (size % 2);
  }
  return std::nullopt;
}

// Dividing by 32768 maps -32768 to exactly -1.0, while 32767 stays just below 1.0.
std::vector<float> ToFloat(const std::vector<std::int16_t>& samples) {
  std::vector<float> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    out[i] = static_cast<float>(samples[i]) / 32768.0f;
  return out;
}

// Binary mode keeps every byte, which the size check in ParseWav relies on. A file that cannot be
// opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace dawn::testing
