/*
 * Runs DecodeUtf8 over a table of byte strings and compares the length it reports, and for
 * accepted input the code point too. A refused sequence and an empty string both come back with
 * length 0, so callers can test the length alone. One decode also runs in a static_assert, which
 * breaks the build if the function stops being usable in constant expressions.
 */
#include "screen/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace dawn {
namespace {

static_assert(DecodeUtf8("\xE2\x98\xBC").code_point == U'\u263C', "decodes at compile time");

TEST(DecodeUtf8, ReadsWellFormedCharactersAndRefusesEverythingElse) {
  struct Case {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"A rest", U'A', 1},
      {"\xC2\xA0", U'\u00A0', 2},
      {"\xE2\x95\x94\xE2", U'\u2554', 3},  // only the first character counts
      {"\xF0\x9F\x8C\x85", U'\U0001F305', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\xEF\xBF\xBD", U'\uFFFD', 3},
      {"", 0, 0},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC0\x80", 0, 0},          // overlong
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xE2\x95", 0, 0},      // cut short
      {"\xE2\x28\xA1", 0, 0},  // a continuation missing
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const Utf8Char read = DecodeUtf8(c.bytes);
    EXPECT_EQ(read.length, c.length);
    // Refused rows carry 0 as a filler, so the code point is compared just for accepted ones.
    if (c.length > 0) {
      EXPECT_EQ(read.code_point, c.code_point);
    }
  }
}

}  // namespace
}  // namespace dawn
