#pragma once

#include <cstdint>

namespace dawn {

// How a code page 437 glyph is shown on a terminal that must get nothing
// above 0x7F: box lines and the checkerboard as DEC special graphics (the
// terminal's own line drawing), the rest as a plain ASCII stand-in in the
// same colours and place.
struct AsciiGlyph {
  char vt100_graphic = 0;  // the DEC special graphics character (acsc's left side), 0: none
  char stand_in = '?';     // without line drawing, or when the terminal lacks that character
  bool reverse = false;    // a solid cell: a space in reverse video shows the foreground
};

AsciiGlyph AsciiGlyphOf(std::uint8_t glyph);

}  // namespace dawn
