// Any bytes as a font file: either a clear PsfFontError or a font whose every
// glyph and table entry lies inside what was read; never a crash or a hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "screen/psf_font.h"

namespace {

void Fail(const char* what, int line) {
  std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
  std::abort();
}

#define CHECK(condition) ((condition) ? void() : Fail(#condition, __LINE__))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dawn::PsfFont font;
  try {
    font = dawn::ParsePsf(std::span<const std::uint8_t>(data, size));
  } catch (const dawn::PsfFontError&) {
    return 0;
  }
  CHECK(font.width_px > 0 && font.height_px > 0 && font.glyph_count > 0);
  CHECK(font.bytes_per_row == (font.width_px + 7) / 8);
  CHECK(font.bitmaps.size() == static_cast<std::size_t>(font.glyph_count) *
                                   static_cast<std::size_t>(font.height_px) *
                                   static_cast<std::size_t>(font.bytes_per_row));
  for (const auto& [code_point, glyph] : font.glyph_of) {
    CHECK(glyph >= 0 && glyph < font.glyph_count);
    CHECK(code_point <= 0x10FFFF && !(code_point >= 0xD800 && code_point <= 0xDFFF));
  }
  CHECK(font.has_unicode_table || font.glyph_of.empty());
  // Reads a corner pixel of glyphs across the font: inside bitmaps, or ASan says so.
  volatile bool any = false;
  for (int glyph = 0; glyph < font.glyph_count; glyph += 97) {
    any = any ^ font.Pixel(glyph, font.width_px - 1, font.height_px - 1);
  }
  try {
    const dawn::Cp437Font cp437 = dawn::MakeCp437Font(font);
    CHECK(font.width_px == 8 && font.height_px == 16);
    (void)cp437;
  } catch (const dawn::PsfFontError&) {
  }
  return 0;
}
