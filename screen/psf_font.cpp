/*
 * Turns the bytes of a Linux console font into the 256 bitmaps of code page 437. ParsePsf picks
 * the format by its leading magic bytes, inflating gzip data first; the parser for that format
 * checks the header, copies the bitmaps and then reads the Unicode table that starts right behind
 * them. MakeCp437Font looks up each code page byte in the map filled from that table. Malformed
 * input is thrown as PsfFontError at whatever depth it is found, and ReadCp437Font turns that into
 * a message.
 */
#include "screen/psf_font.h"

#include <cstdio>
#include <limits>

#include "screen/cp437.h"
#include "screen/psf_gunzip.h"
#include "screen/utf8.h"

namespace dawn {
namespace {

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint8_t kGzipMagic[] = {0x1F, 0x8B};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;
constexpr std::uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr std::size_t kPsf2HeaderBytes = 32;
constexpr int kMaxGlyphSidePx = 256;

// `digits` is a minimum, filled up with zeros: Hex(0x41, 4) gives 0041, while 0x1F600 keeps its
// five digits.
std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (bytes[i] != prefix[i]) return false;
  }
  return true;
}

// The caller must have checked that four bytes exist at `at`. Each byte is widened before its
// shift, so a top byte of 0x80 or more does not land in the sign bit of an int.
std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void ReadGlyphs(std::span<const std::uint8_t> bytes, std::size_t offset, PsfFont& font) {
  // Needs 64 bits: a 256x256 glyph takes 8192 bytes, and 16777216 of them make 2^37.
  const std::uint64_t glyph_bytes =
      static_cast<std::uint64_t>(font.height_px) * static_cast<std::uint64_t>(font.bytes_per_row);
  const std::uint64_t total = glyph_bytes * static_cast<std::uint64_t>(font.glyph_count);
  // The offset is tested first, so the subtraction cannot wrap around and let a huge total
  // through.
  if (offset > bytes.size() || total > bytes.size() - offset) {
    throw PsfFontError(std::to_string(font.glyph_count) + " glyphs of " +
                       std::to_string(glyph_bytes) + " bytes run past the end of the file (" +
                       std::to_string(bytes.size()) + " bytes)");
  }
  font.bitmaps.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + total));
}

void MapCodePoint(PsfFont& font, char32_t code_point, int glyph) {
  // Surrogates (D800-DFFF) are only halves of a UTF-16 pair, and Unicode ends at 10FFFF.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    throw PsfFontError("Unicode table: U+" + Hex(code_point, 4) + " for glyph " +
                       std::to_string(glyph) + " is not a character");
  }
  // try_emplace leaves an existing entry alone. The tables are read in glyph order, so the lowest
  // glyph number keeps the code point.
  font.glyph_of.try_emplace(code_point, glyph);
}

// `glyph` is the zero-based number of the entry being read, which is also how many entries were
// complete.
std::string TableEndsEarly(int glyph, int glyph_count) {
  return "Unicode table ends after " + std::to_string(glyph) + " of " +
         std::to_string(glyph_count) + " glyphs";
}

// PSF1: per glyph, 16-bit little-endian code points up to FFFF; FFFE starts
// the glyph's sequences.
void ReadPsf1Table(std::span<const std::uint8_t> table, PsfFont& font) {
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyph_count; ++glyph) {
    bool in_sequences = false;
    while (true) {
      // `at` moves only after this check and so never passes the end, which keeps the unsigned
      // subtraction from wrapping. An odd byte left over counts as an early end.
      if (table.size() - at < 2) throw PsfFontError(TableEndsEarly(glyph, font.glyph_count));
      const std::uint16_t value = static_cast<std::uint16_t>(table[at] | table[at + 1] << 8);
      at += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) {
        // Holds until the glyph's FFFF. What follows are combinations of several characters, and
        // mapping their parts would give a lone character the wrong glyph.
        in_sequences = true;
      } else if (!in_sequences) {
        MapCodePoint(font, value, glyph);
      }
    }
  }
}

// Reads one UTF-8 character at `at` and moves past it.
char32_t TakeUtf8(std::span<const std::uint8_t> table, std::size_t& at, int glyph) {
  const Utf8Char read = DecodeUtf8(
      std::string_view(reinterpret_cast<const char*>(table.data()) + at, table.size() - at));
  // Length 0 means nothing was decoded. Going on would leave `at` where it is, and the caller's
  // loop would never end.
  if (read.length == 0) {
    throw PsfFontError("Unicode table: bad UTF-8 at byte " + std::to_string(at) + " (glyph " +
                       std::to_string(glyph) + ")");
  }
  at += read.length;
  return read.code_point;
}

// PSF2: per glyph, UTF-8 characters up to byte FF; FE starts the glyph's
// sequences.
void ReadPsf2Table(std::span<const std::uint8_t> table, PsfFont& font) {
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyph_count; ++glyph) {
    bool in_sequences = false;
    while (true) {
      if (at >= table.size()) throw PsfFontError(TableEndsEarly(glyph, font.glyph_count));
      // FF and FE cannot occur in UTF-8, so they are told apart from characters before any
      // decoding.
      if (table[at] == 0xFF) {
        ++at;
        break;
      }
      if (table[at] == 0xFE) {
        ++at;
        in_sequences = true;
        continue;
      }
      const char32_t code_point = TakeUtf8(table, at, glyph);
      if (!in_sequences) MapCodePoint(font, code_point, glyph);
    }
  }
}

// The header is two magic bytes, the mode and the height; the width is fixed at 8. With 256 glyphs
// of 16 lines the bitmaps take 4096 bytes from offset 4, and the table starts at 4100.
PsfFont ParsePsf1(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHeaderBytes = 4;
  if (bytes.size() < kHeaderBytes) throw PsfFontError("PSF1 header is cut short");
  const std::uint8_t mode = bytes[2];
  PsfFont font;
  font.width_px = 8;
  font.bytes_per_row = 1;
  font.height_px = bytes[3];
  font.glyph_count = (mode & kPsf1Mode512) != 0 ? 512 : 256;
  if (font.height_px == 0) throw PsfFontError("PSF1 glyphs have no scan lines");
  ReadGlyphs(bytes, kHeaderBytes, font);
  font.has_unicode_table = (mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) != 0;
  if (font.has_unicode_table) {
    ReadPsf1Table(bytes.subspan(kHeaderBytes + font.bitmaps.size()), font);
  }
  return font;
}

PsfFont ParsePsf2(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPsf2HeaderBytes) throw PsfFontError("PSF2 header is cut short");
  const std::uint32_t version = Le32(bytes, 4);
  const std::uint32_t header_bytes = Le32(bytes, 8);
  const std::uint32_t flags = Le32(bytes, 12);
  const std::uint32_t glyph_count = Le32(bytes, 16);
  const std::uint32_t bytes_per_glyph = Le32(bytes, 20);
  const std::uint32_t height_px = Le32(bytes, 24);
  const std::uint32_t width_px = Le32(bytes, 28);
  if (version != 0) throw PsfFontError("PSF2 version " + std::to_string(version) + " is unknown");
  // The bitmaps start where the header says it ends, so a header longer than 32 bytes is skipped
  // whole.
  if (header_bytes < kPsf2HeaderBytes || header_bytes > bytes.size()) {
    throw PsfFontError("PSF2 header size " + std::to_string(header_bytes) + " is outside the file");
  }
  // Must come before the products below: with both sides at most 256 a glyph is at most 32 * 256 =
  // 8192 bytes, and nothing overflows.
  if (width_px == 0 || height_px == 0 || width_px > kMaxGlyphSidePx ||
      height_px > kMaxGlyphSidePx) {
    throw PsfFontError("PSF2 glyph size " + std::to_string(width_px) + "x" +
                       std::to_string(height_px) + " is out of range");
  }
  // Rows are padded to whole bytes: 12 pixels take (12 + 7) / 8 = 2.
  const std::uint32_t bytes_per_row = (width_px + 7) / 8;
  if (bytes_per_glyph != bytes_per_row * height_px) {
    throw PsfFontError("PSF2 glyphs of " + std::to_string(width_px) + "x" +
                       std::to_string(height_px) + " take " +
                       std::to_string(bytes_per_row * height_px) + " bytes, not " +
                       std::to_string(bytes_per_glyph));
  }
  if (glyph_count == 0) throw PsfFontError("PSF2 font has no glyphs");
  // A glyph takes at least one byte, so a larger count could not fit in an accepted file. The
  // bound also lets the count be cast to int.
  if (glyph_count > kMaxPsfBytes) {
    throw PsfFontError(std::to_string(glyph_count) + " glyphs run past the end of the file");
  }
  PsfFont font;
  font.width_px = static_cast<int>(width_px);
  font.height_px = static_cast<int>(height_px);
  font.bytes_per_row = static_cast<int>(bytes_per_row);
  font.glyph_count = static_cast<int>(glyph_count);
  ReadGlyphs(bytes, header_bytes, font);
  font.has_unicode_table = (flags & kPsf2HasUnicodeTable) != 0;
  if (font.has_unicode_table)
    ReadPsf2Table(bytes.subspan(header_bytes + font.bitmaps.size()), font);
  return font;
}

}  // namespace

// Does no range checks: glyph, x and y must lie inside the font. For x = 10 it tests bit 0x80 >> 2
// = 0x20 of the row's second byte.
bool PsfFont::Pixel(int glyph, int x, int y) const {
  const std::size_t row = static_cast<std::size_t>((glyph * height_px + y) * bytes_per_row);
  return (bitmaps[row + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
}

PsfFont ParsePsf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxPsfBytes) {
    throw PsfFontError("font file is larger than " + std::to_string(kMaxPsfBytes >> 20) + " MiB");
  }
  if (StartsWith(bytes, kGzipMagic)) {
    // The parsed font holds its own copy of the bitmaps, so this buffer may go when the call
    // returns.
    const std::vector<std::uint8_t> inflated = GunzipPsf(bytes);
    // Limits the recursion below to one level.
    if (StartsWith(inflated, kGzipMagic)) throw PsfFontError("gzip inside gzip is not a font");
    return ParsePsf(inflated);
  }
  if (StartsWith(bytes, kPsf2Magic)) return ParsePsf2(bytes);
  if (StartsWith(bytes, kPsf1Magic)) return ParsePsf1(bytes);
  if (bytes.size() < 2) throw PsfFontError("file is too short for a font");
  throw PsfFontError("not a PSF font (no PSF1, PSF2 or gzip magic)");
}

Cp437Font MakeCp437Font(const PsfFont& font) {
  if (font.width_px != Cp437Font::kWidthPx || font.height_px != Cp437Font::kHeightPx) {
    throw PsfFontError("font is " + std::to_string(font.width_px) + "x" +
                       std::to_string(font.height_px) + ", not 8x16");
  }
  Cp437Font out;
  for (int byte = 0; byte < 256; ++byte) {
    // Stays the byte itself when there is no table, so a 512-glyph font then gives its first 256.
    int glyph = byte;
    if (font.has_unicode_table) {
      const char32_t code_point = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
      const auto found = font.glyph_of.find(code_point);
      if (found == font.glyph_of.end()) {
        throw PsfFontError("font has no glyph for U+" + Hex(code_point, 4) +
                           " (code page 437 byte " + Hex(static_cast<std::uint32_t>(byte), 2) +
                           ")");
      }
      glyph = found->second;
    } else if (font.glyph_count < 256) {
      throw PsfFontError("font has " + std::to_string(font.glyph_count) +
                         " glyphs and no Unicode table, not the 256 of code page 437");
    }
    for (int y = 0; y < Cp437Font::kHeightPx; ++y) {
      out.rows[static_cast<std::size_t>(byte)][static_cast<std::size_t>(y)] =
          font.bitmaps[static_cast<std::size_t>(glyph * Cp437Font::kHeightPx + y)];
    }
  }
  return out;
}

// `error` is left untouched on success. Other exceptions, such as a failed allocation, pass
// through to the caller.
std::optional<Cp437Font> ReadCp437Font(std::span<const std::uint8_t> bytes, std::string& error) {
  try {
    return MakeCp437Font(ParsePsf(bytes));
  } catch (const PsfFontError& font_error) {
    error = font_error.what();
    return std::nullopt;
  }
}

}  // namespace dawn
