#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace dawn {

// A font file that cannot be used, with what is wrong with it.
class PsfFontError : public std::runtime_error {
 public:
  explicit PsfFontError(const std::string& what) : std::runtime_error(what) {}
};

// A Linux console font (PSF1 or PSF2), as read from its file.
struct PsfFont {
  int width_px = 0;
  int height_px = 0;
  int glyph_count = 0;
  int bytes_per_row = 0;              // (width_px + 7) / 8; the leftmost pixel is the high bit
  std::vector<std::uint8_t> bitmaps;  // glyph_count * height_px * bytes_per_row
  bool has_unicode_table = false;
  // The glyph of each code point the table lists alone (not in a sequence);
  // the first glyph wins when two list the same one.
  std::unordered_map<char32_t, int> glyph_of;

  bool Pixel(int glyph, int x, int y) const;
};

// Largest font accepted, compressed or not: PSF2 fonts with every glyph of
// Unicode's first plane at 32x32 stay under this.
inline constexpr std::size_t kMaxPsfBytes = 16u << 20;

// Reads a PSF1 or PSF2 font, gzip-compressed (as Debian ships them) or not.
// Throws PsfFontError on anything malformed; never reads past `bytes`.
PsfFont ParsePsf(std::span<const std::uint8_t> bytes);

// The 256 glyphs of code page 437 at 8x16, one byte per scan line, the
// leftmost pixel in the high bit.
struct Cp437Font {
  static constexpr int kWidthPx = 8;
  static constexpr int kHeightPx = 16;
  std::array<std::array<std::uint8_t, kHeightPx>, 256> rows{};
};

// Picks each code page 437 byte's glyph through the font's Unicode table (a
// font without one is taken to be in code page 437 order). Throws
// PsfFontError when the font is not 8x16 or lacks a glyph.
Cp437Font MakeCp437Font(const PsfFont& font);

// A font file's bytes as code page 437's glyphs (ParsePsf, then
// MakeCp437Font); nullopt and what is wrong with it in `error` when it cannot
// be used. The one place that catches a font's error, for every host.
std::optional<Cp437Font> ReadCp437Font(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace dawn
