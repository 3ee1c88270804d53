/*
 * Builds small PSF1 and PSF2 fonts byte by byte in memory and checks what ParsePsf makes of them,
 * then what MakeCp437Font picks from the parsed result. The builders fill the bitmaps from one
 * formula, so a test can work out the byte it expects for a glyph and row. Malformed fonts are
 * mostly good ones damaged at a computed offset, and those offsets hold only while the builders
 * keep their layout: header, bitmaps, then the Unicode table. Gzip wraps the same bytes to
 * exercise the compressed path.
 */
#include "screen/psf_font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/cp437.h"

namespace dawn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The low byte goes first, as PSF stores its numbers: 0x263C becomes 3C 26.
void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Glyph g's scan line y is the byte g + y, so every glyph is told apart.
std::uint8_t PatternByte(int glyph, int y) { return static_cast<std::uint8_t>(glyph * 7 + y); }

// A PSF1 font of 256 8x16 glyphs in code page 437 order with a table that maps
// each glyph to its code page 437 character.
Bytes Psf1Font(bool with_table = true) {
  // The third byte is the mode, whose 0x02 bit announces the Unicode table, and the fourth is the
  // glyph height. The bit and the table must come and go together, or the parser would look for
  // entries after the last bitmap.
  Bytes out{0x36, 0x04, static_cast<std::uint8_t>(with_table ? 0x02 : 0x00), 16};
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int y = 0; y < 16; ++y) out.push_back(PatternByte(glyph, y));
  }
  if (with_table) {
    for (int glyph = 0; glyph < 256; ++glyph) {
      // An entry is one 16-bit character and the 0xFFFF that ends the glyph's list, 4 bytes in
      // all. Glyph g's entry therefore starts at 4 + 256 * 16 + g * 4, which the tests that patch
      // the table rely on.
      Put16(out, static_cast<std::uint16_t>(Cp437ToUnicode(static_cast<std::uint8_t>(glyph))));
      Put16(out, 0xFFFF);
    }
  }
  return out;
}

// The defaults describe a valid font of three 12x10 glyphs. Nothing ties the fields together, so a
// test can set one to disagree with the rest. A 12-pixel row takes two whole bytes, hence 2 * 10
// bytes per glyph.
struct Psf2Header {
  std::uint32_t version = 0;
  std::uint32_t header_bytes = 32;
  std::uint32_t flags = 1;
  std::uint32_t glyph_count = 3;
  std::uint32_t bytes_per_glyph = 2 * 10;
  std::uint32_t height_px = 10;
  std::uint32_t width_px = 12;
};

// Writes the header alone: 4 magic bytes and seven 4-byte fields make 32 bytes, which is the
// default header_bytes.
Bytes Psf2Bytes(const Psf2Header& header) {
  Bytes out{0x72, 0xB5, 0x4A, 0x86};
  Put32(out, header.version);
  Put32(out, header.header_bytes);
  Put32(out, header.flags);
  Put32(out, header.glyph_count);
  Put32(out, header.bytes_per_glyph);
  Put32(out, header.height_px);
  Put32(out, header.width_px);
  return out;
}

// Three 12x10 glyphs: "A", then the sun and a sequence, then "é" and "€".
Bytes Psf2Font() {
  Bytes out = Psf2Bytes({});
  for (int glyph = 0; glyph < 3; ++glyph) {
    // Here i counts bytes, not scan lines: row y of a glyph is bytes 2y and 2y + 1.
    for (int i = 0; i < 20; ++i) out.push_back(PatternByte(glyph, i));
  }
  // 0xFF ends a glyph's entry and 0xFE starts a sequence within it. The table begins at byte 32 +
  // 60 of the file, and its entries start at table bytes 0, 2 and 10; the offsets in the expected
  // errors count from the table's start.
  const Bytes table{'A',  0xFF,                                      //
                    0xE2, 0x98, 0xBC, 0xFE, 'e',  0xCC, 0x81, 0xFF,  // U+263C; e + U+0301
                    0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xFF};             // U+00E9, U+20AC
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

Bytes Gzip(const Bytes& raw) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // A single deflate call with Z_FINISH ends the stream only if the whole output fits, so the
  // buffer is sized for the worst case and cut to the written length afterwards.
  Bytes out(deflateBound(&stream, raw.size()) + 64);
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(PsfFont, ReadsPsf1GlyphsAndItsUnicodeTable) {
  const PsfFont font = ParsePsf(Psf1Font());
  EXPECT_EQ(font.width_px, 8);
  EXPECT_EQ(font.height_px, 16);
  EXPECT_EQ(font.glyph_count, 256);
  // The lookups below use at(), which throws on a missing character, so a font without a table
  // stops here.
  ASSERT_TRUE(font.has_unicode_table);
  EXPECT_EQ(font.glyph_of.at(U'\u263C'), 0x0F);
  EXPECT_EQ(font.glyph_of.at(U'\u2588'), 0xDB);
  // NUL and the space both show U+0020; the first glyph listing it wins.
  EXPECT_EQ(font.glyph_of.at(U' '), 0x00);
  // Row 3 of glyph 0x41 is byte 65 * 16 + 3 = 1043, and it holds 65 * 7 + 3 = 458 cut to eight
  // bits, 202.
  EXPECT_EQ(font.bitmaps[0x41 * 16 + 3], PatternByte(0x41, 3));
}

TEST(PsfFont, ReadsPsf2GlyphsWiderThanAByteAndSkipsSequences) {
  const PsfFont font = ParsePsf(Psf2Font());
  EXPECT_EQ(font.width_px, 12);
  EXPECT_EQ(font.height_px, 10);
  EXPECT_EQ(font.bytes_per_row, 2);
  EXPECT_EQ(font.glyph_count, 3);
  EXPECT_EQ(font.glyph_of.at(U'A'), 0);
  EXPECT_EQ(font.glyph_of.at(U'\u263C'), 1);
  EXPECT_EQ(font.glyph_of.at(U'\u00E9'), 2);
  EXPECT_EQ(font.glyph_of.at(U'\u20AC'), 2);
  EXPECT_FALSE(font.glyph_of.contains(U'e')) << "e is only part of a sequence";
  EXPECT_FALSE(font.glyph_of.contains(U'\u0301'));
  // Glyph 1, row 4: bytes 8 and 9 of the glyph; x 8 is the high bit of the second.
  const std::uint8_t second = PatternByte(1, 9);
  // The second byte is 1 * 7 + 9 = 0x10, so x 8 is clear and x 11, the last column, is set: the
  // two checks see both values.
  EXPECT_EQ(font.Pixel(1, 8, 4), (second & 0x80) != 0);
  EXPECT_EQ(font.Pixel(1, 11, 4), (second & 0x10) != 0);
}

TEST(PsfFont, ReadsGzipCompressedFontsLikeTheUncompressed) {
  for (const Bytes& raw : {Psf1Font(), Psf2Font()}) {
    const PsfFont plain = ParsePsf(raw);
    const PsfFont inflated = ParsePsf(Gzip(raw));
    EXPECT_EQ(inflated.bitmaps, plain.bitmaps);
    EXPECT_EQ(inflated.glyph_of, plain.glyph_of);
  }
}

TEST(PsfFont, RejectsMalformedFontsWithAClearError) {
  // Takes the bytes by value, so each case damages its own copy and psf1 and psf2_font stay whole
  // for the next.
  const auto with = [](Bytes bytes, auto&& change) {
    change(bytes);
    return bytes;
  };
  // Changes the header, then adds room for three zeroed 20-byte glyphs whatever the header says.
  // The file is 92 bytes and has no table, so these cases also need the header refused before the
  // table is read.
  const auto psf2 = [](auto&& change) {
    Psf2Header header;
    change(header);
    Bytes bytes = Psf2Bytes(header);
    bytes.resize(bytes.size() + 3 * 20, 0);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Bytes psf1 = Psf1Font();
  const Bytes psf2_font = Psf2Font();
  // Cutting 3 bytes off the PSF1 table leaves 1 byte of the last 4-byte entry, so 255 glyphs are
  // complete. The PSF2 count 0xFFFFFFFF is there for overflow: in 32 bits, 32 + 0xFFFFFFFF * 20
  // wraps to 12, which would lie inside the file. The cut-off character is E2 98 without its third
  // byte, at table byte 2. C1 81 is an overlong form of the letter A.
  const Case cases[] = {
      {"empty file", {}, "file is too short for a font"},
      {"one byte", {0x36}, "file is too short for a font"},
      {"wrong magic", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
      {"PSF1 header cut short", {0x36, 0x04, 0x02}, "PSF1 header is cut short"},
      {"PSF1 zero height", {0x36, 0x04, 0x00, 0x00}, "PSF1 glyphs have no scan lines"},
      {"PSF1 glyphs past the end", with(psf1, [](Bytes& b) { b.resize(4 + 255 * 16); }),
       "256 glyphs of 16 bytes run past the end of the file"},
      {"PSF1 512 glyphs past the end", with(psf1, [](Bytes& b) { b[2] |= 0x01; }),
       "512 glyphs of 16 bytes run past the end"},
      {"PSF1 table missing", with(psf1, [](Bytes& b) { b.resize(4 + 256 * 16); }),
       "Unicode table ends after 0 of 256 glyphs"},
      {"PSF1 table cut short", with(psf1, [](Bytes& b) { b.resize(b.size() - 3); }),
       "Unicode table ends after 255 of 256 glyphs"},
      {"PSF1 table with a surrogate",
       with(psf1, [](Bytes& b) { b[4 + 256 * 16] = 0x00, b[4 + 256 * 16 + 1] = 0xD8; }),
       "U+D800 for glyph 0 is not a character"},
      {"PSF2 header cut short", with(Psf2Bytes({}), [](Bytes& b) { b.pop_back(); }),
       "PSF2 header is cut short"},
      {"PSF2 unknown version", psf2([](Psf2Header& h) { h.version = 1; }), "PSF2 version 1"},
      {"PSF2 header size too small", psf2([](Psf2Header& h) { h.header_bytes = 16; }),
       "PSF2 header size 16 is outside the file"},
      {"PSF2 header size past the end", psf2([](Psf2Header& h) { h.header_bytes = 1u << 31; }),
       "PSF2 header size 2147483648 is outside the file"},
      {"PSF2 zero width", psf2([](Psf2Header& h) { h.width_px = 0; }),
       "PSF2 glyph size 0x10 is out of range"},
      {"PSF2 huge height", psf2([](Psf2Header& h) { h.height_px = 100000; }),
       "PSF2 glyph size 12x100000 is out of range"},
      {"PSF2 glyph size disagrees", psf2([](Psf2Header& h) { h.bytes_per_glyph = 10; }),
       "take 20 bytes, not 10"},
      {"PSF2 no glyphs", psf2([](Psf2Header& h) { h.glyph_count = 0; }), "PSF2 font has no glyphs"},
      {"PSF2 glyph count past the end", psf2([](Psf2Header& h) { h.glyph_count = 4; }),
       "4 glyphs of 20 bytes run past the end of the file (92 bytes)"},
      {"PSF2 glyph count that overflows", psf2([](Psf2Header& h) { h.glyph_count = 0xFFFFFFFF; }),
       "glyphs run past the end"},
      {"PSF2 table cut short", with(psf2_font, [](Bytes& b) { b.pop_back(); }),
       "Unicode table ends after 2 of 3 glyphs"},
      {"PSF2 table with a stray continuation byte",
       with(psf2_font, [](Bytes& b) { b[32 + 60] = 0x80; }), "bad UTF-8 at byte 0 (glyph 0)"},
      {"PSF2 table with a character cut off",
       with(psf2_font, [](Bytes& b) { b.resize(32 + 60 + 2 + 2); }),
       "bad UTF-8 at byte 2 (glyph 1)"},
      {"PSF2 table with an overlong form",
       with(psf2_font, [](Bytes& b) { b[32 + 60] = 0xC1, b[32 + 61] = 0x81; }),
       "bad UTF-8 at byte 0"},
      {"PSF2 table past U+10FFFF",
       with(psf2_font,
            [](Bytes& b) {
              // F4 90 80 80 would decode to 0x110000, one past the last code point.
              const Bytes bad{0xF4, 0x90, 0x80, 0x80, 0xFF};
              b.resize(32 + 60);
              b.insert(b.end(), bad.begin(), bad.end());
              // Ends the entries of glyphs 1 and 2, so the bad character is the only thing wrong
              // with the table.
              b.insert(b.end(), {0xFF, 0xFF});
            }),
       // Beyond U+10FFFF is no UTF-8 at all.
       "bad UTF-8 at byte 0 (glyph 0)"},
      {"gzip cut short", with(Gzip(psf1), [](Bytes& b) { b.resize(b.size() / 2); }),
       "gzip data ends early"},
      {"gzip corrupt", with(Gzip(psf1), [](Bytes& b) { b[3] = 0xFF, b[12] ^= 0xFF; }),
       "gzip data is corrupt"},
      {"gzip of nothing useful", Gzip({'x', 'y', 'z'}), "not a PSF font"},
      {"gzip inside gzip", Gzip(Gzip(psf1)), "gzip inside gzip is not a font"},
      {"gzip that inflates too far", Gzip(Bytes(kMaxPsfBytes + 1, 0)),
       "gzip data inflates past 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParsePsf(c.bytes);
      // Reached only when ParsePsf returns. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const PsfFontError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

TEST(PsfFont, PicksCodePage437GlyphsThroughTheUnicodeTable) {
  // The same glyphs stored in reverse order, the table saying so.
  Bytes bytes{0x36, 0x04, 0x02, 16};
  // Byte 0x41 ends up at position 255 - 65 = 190, so a reader that ignored the table would show
  // another glyph's rows.
  for (int glyph = 255; glyph >= 0; --glyph) {
    for (int y = 0; y < 16; ++y) bytes.push_back(PatternByte(glyph, y));
  }
  // The table must run in the same descending order as the bitmaps, since an entry belongs to a
  // glyph by position alone.
  for (int glyph = 255; glyph >= 0; --glyph) {
    Put16(bytes, static_cast<std::uint16_t>(Cp437ToUnicode(static_cast<std::uint8_t>(glyph))));
    Put16(bytes, 0xFFFF);
  }
  const Cp437Font font = MakeCp437Font(ParsePsf(bytes));
  for (int byte : {0x01, 0x0F, 0x41, 0xB0, 0xC4, 0xDB, 0xFE, 0xFF}) {
    SCOPED_TRACE(byte);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(font.rows[byte][y], PatternByte(byte, y));
  }
  // NUL shows the space's glyph, whichever glyph the table lists first for U+0020.
  EXPECT_EQ(font.rows[0x00], font.rows[0x20]);
}

// Without a table a glyph's position is its code page byte, and NUL keeps its own rows: its first
// byte is 0, where the space's would be 32 * 7 = 224.
TEST(PsfFont, TakesAFontWithoutATableInCodePage437Order) {
  const Cp437Font font = MakeCp437Font(ParsePsf(Psf1Font(false)));
  EXPECT_EQ(font.rows[0xDB][5], PatternByte(0xDB, 5));
  EXPECT_EQ(font.rows[0x00][0], PatternByte(0x00, 0));
}

TEST(PsfFont, RefusesFontsThatCannotShowCodePage437) {
  Bytes missing_sun = Psf1Font();
  // Glyph 0x0F's table entry (U+263C) becomes U+263D.
  missing_sun[4 + 256 * 16 + 0x0F * 4] = 0x3D;
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"not 8x16", Psf2Font(), "font is 12x10, not 8x16"},
      {"a glyph missing", missing_sun, "no glyph for U+263C (code page 437 byte 0F)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Both fonts get through ParsePsf, so the refusal has to come from MakeCp437Font. The two
      // throw the same type, and only the message tells them apart.
      MakeCp437Font(ParsePsf(c.bytes));
      ADD_FAILURE() << "accepted";
    } catch (const PsfFontError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace dawn
