/*
 * Checks the mapping from CP437 bytes to Unicode at chosen anchors, then over the whole byte
 * range, and last its UTF-8 encoding. The anchors pin exact values, while the sweep catches
 * duplicates and control codes among the rest.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dawn {
namespace {

TEST(Cp437, MapsTheShowsGlyphsAndTheLowGraphicsAtAnchors) {
  struct Case {
    std::uint8_t byte;
    char32_t want;
  };
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x0F, U'\u263C'}, {0x10, U'\u25BA'}, {0x1F, U'\u25BC'}, {0x20, U' '},
      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB0, U'\u2591'},
      {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xC9, U'\u2554'},
      {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE0, U'\u03B1'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // As an int the byte is traced as a number, not as a raw character.
    SCOPED_TRACE(int{c.byte});
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.want);
  }
}

// Starts at 1 because NUL shares the blank with 0x20. Byte 0xFF still passes as distinct: it maps
// to U+00A0, just past the excluded range of DEL and the C1 controls.
TEST(Cp437, EveryByteButTheBlankNulHasItsOwnPrintableCharacter) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(cp).second) << "0x" << std::hex << byte << " repeats";
    EXPECT_GE(cp, U' ') << "0x" << std::hex << byte << " would be a control code";
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << "0x" << std::hex << byte;
  }
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ') << "NUL shows blank, like a space";
}

// Covers one-, two- and three-byte sequences.
TEST(Cp437, EncodesGlyphsAsUtf8) {
  struct Case {
    std::uint8_t byte;
    std::string want;
  };
  const Case cases[] = {
      {'A', "A"}, {0x80, "\xC3\x87"}, {0x0F, "\xE2\x98\xBC"}, {0xB0, "\xE2\x96\x91"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte});
    std::string out;
    AppendCp437Glyph(c.byte, out);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace dawn
