#include "screen/ascii_glyph.h"

namespace dawn {
namespace {

struct LineGlyphs {
  char vt100_graphic;
  char stand_in;
  std::uint8_t glyphs[4];  // single, double and the two mixed forms
};

// DEC special graphics has single lines only: double and mixed lines take them.
constexpr LineGlyphs kLines[] = {
    {'q', '-', {0xC4, 0xCD, 0xC4, 0xCD}}, {'x', '|', {0xB3, 0xBA, 0xB3, 0xBA}},
    {'l', '+', {0xDA, 0xC9, 0xD6, 0xD5}}, {'k', '+', {0xBF, 0xBB, 0xB7, 0xB8}},
    {'m', '+', {0xC0, 0xC8, 0xD3, 0xD4}}, {'j', '+', {0xD9, 0xBC, 0xBD, 0xBE}},
    {'t', '+', {0xC3, 0xCC, 0xC7, 0xC6}}, {'u', '+', {0xB4, 0xB9, 0xB6, 0xB5}},
    {'w', '+', {0xC2, 0xCB, 0xD2, 0xD1}}, {'v', '+', {0xC1, 0xCA, 0xD0, 0xCF}},
    {'n', '+', {0xC5, 0xCE, 0xD7, 0xD8}},
};

}  // namespace

AsciiGlyph AsciiGlyphOf(std::uint8_t glyph) {
  if (glyph >= 0x20 && glyph < 0x7F) return {.stand_in = static_cast<char>(glyph)};
  for (const LineGlyphs& line : kLines) {
    for (std::uint8_t form : line.glyphs) {
      if (form == glyph) return {.vt100_graphic = line.vt100_graphic, .stand_in = line.stand_in};
    }
  }
  switch (glyph) {
    case 0x00:
    case 0xFF:
      return {.stand_in = ' '};
    case 0x0F:  // sun
      return {.stand_in = '*'};
    case 0xB0:  // light shade
      return {.stand_in = ':'};
    case 0xB1:  // medium shade
      return {.vt100_graphic = 'a', .stand_in = '#'};
    case 0xB2:  // dark shade
    case 0xDB:  // full block
      return {.stand_in = ' ', .reverse = true};
    case 0xDC:  // lower half block
      return {.stand_in = '_'};
    case 0xDF:  // upper half block
      return {.stand_in = '"'};
    case 0xDD:  // left half block
      return {.stand_in = '['};
    case 0xDE:  // right half block
      return {.stand_in = ']'};
    case 0xF8:  // degree sign
      return {.vt100_graphic = 'f', .stand_in = 'o'};
    case 0xF9:  // bullet operator
    case 0xFA:  // middle dot
      return {.vt100_graphic = '~', .stand_in = '.'};
    default:
      return {};
  }
}

}  // namespace dawn
