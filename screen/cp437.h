#pragma once

#include <cstdint>
#include <string>

namespace dawn {

// The Unicode character that code page 437 shows for a byte; 0x00-0x1F and
// 0x7F are the graphic glyphs of the display, not control codes.
char32_t Cp437ToUnicode(std::uint8_t byte);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(char32_t code_point, std::string& out);

// Appends the glyph of a code page 437 byte as UTF-8.
void AppendCp437Glyph(std::uint8_t byte, std::string& out);

}  // namespace dawn
