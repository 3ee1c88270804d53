/*
 * Draws small text screens into a 720 by 400 picture in memory and compares single pixels with
 * colours worked out by hand. A test sets up a TextScreen, passes it with a synthetic font and a
 * blink phase through Rasterize, and reads the result with Frame::At. Screen rows and columns
 * count from 1 while pixels count from 0, so the cell at row r, column c starts at pixel ((c - 1)
 * * 9, (r - 1) * 16). The phase, cursor shape and window fitting rules are checked separately as
 * plain tables.
 */
#include "screen/vga_raster.h"

#include <gtest/gtest.h>

#include <vector>

namespace dawn {
namespace {

// Every glyph's scan line y is a pattern that sets the eighth column on odd
// lines, so the ninth column's rule shows.
Cp437Font PatternFont() {
  Cp437Font font;
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int y = 0; y < 16; ++y) {
      font.rows[glyph][y] = static_cast<std::uint8_t>((glyph + y * 37) | (y % 2));
    }
  }
  // The cursor test prints a space and expects plain background around the cursor, so this glyph
  // must have no lit bits.
  font.rows[0x20].fill(0);
  return font;
}

struct Frame {
  // Parentheses give kVgaPixelCount zeroed pixels; braces would make a one-element list. Expected
  // colours all have 0xFF on top, so a pixel left unwritten cannot pass for black.
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kVgaPixelCount);
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * kVgaWidthPx + x)];
  }
  VgaPixels span() { return VgaPixels(pixels.data(), kVgaPixelCount); }
};

Frame Rasterize(const TextScreen& screen, const Cp437Font& font, VgaPhase phase) {
  Frame frame;
  RasterizeVga(screen, font, phase, frame.span());
  return frame;
}

// The cursor flips after 8 frames and blinking text after 16, both starting shown. Frame 78 has 78
// / 8 = 9, odd, so the cursor is off, and 78 / 16 = 4, even, so text is on.
TEST(VgaRaster, PhasesFollowTheVgaFrameCounts) {
  struct Case {
    std::uint64_t frame;
    VgaPhase want;
  };
  const Case cases[] = {
      {0, {true, true}},   {7, {true, true}},    {8, {true, false}},        {15, {true, false}},
      {16, {false, true}}, {24, {false, false}}, {31, {false, false}},      {32, {true, true}},
      {70, {true, true}},  {78, {true, false}},  {1'000'000, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(VgaPhaseAtFrame(c.frame), c.want);
  }
}

TEST(VgaRaster, ScalesEightLineCursorShapesToSixteenLineCells) {
  struct Case {
    int start;
    int stop;
    std::optional<CursorScanLines> want;
  };
  const Case cases[] = {
      {6, 7, CursorScanLines{12, 15}},  // the underline
      {0, 7, CursorScanLines{0, 15}},   // a full block
      {0, 0, CursorScanLines{0, 1}},
      {3, 4, CursorScanLines{6, 9}},
      {7, 31, CursorScanLines{14, 15}},
      {8, 9, std::nullopt},  // below the cell
      {5, 2, std::nullopt},
      {31, 31, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "-" << c.stop);
    EXPECT_EQ(CursorScanLinesOf(c.start, c.stop), c.want);
  }
}

TEST(VgaRaster, DrawsGlyphBitsInTheCellsColoursWithTheNinthColumnOfTheLineRange) {
  const Cp437Font font = PatternFont();
  TextScreen screen;
  screen.Locate(3, 10);
  screen.SetColor(14, 1);
  screen.PrintText("\xBF\xC0\xC4\xDF\xE0");  // 0xBF and 0xE0 just outside the range
  const Frame frame = Rasterize(screen, font, {});
  for (int i = 0; i < 5; ++i) {
    const int column = 10 + i;
    const std::uint8_t glyph = screen.At(3, column).glyph;
    const bool extends = glyph >= 0xC0 && glyph <= 0xDF;
    SCOPED_TRACE(int{glyph});
    for (int y = 0; y < 16; ++y) {
      const int top = 2 * 16 + y;
      const int left = (column - 1) * 9;
      for (int x = 0; x < 8; ++x) {
        const bool lit = (font.rows[glyph][y] & (0x80 >> x)) != 0;
        ASSERT_EQ(frame.At(left + x, top), lit ? 0xFFFFFF55u : 0xFF0000AAu) << x << "," << y;
      }
      const bool ninth_lit = extends && (font.rows[glyph][y] & 1) != 0;
      ASSERT_EQ(frame.At(left + 8, top), ninth_lit ? 0xFFFFFF55u : 0xFF0000AAu) << y;
    }
  }
  EXPECT_EQ(frame.At(0, 0), 0xFF000000u) << "untouched cells are black";
}

TEST(VgaRaster, BlinkingCellsHideTheirForegroundInTheOffPhase) {
  const Cp437Font font = PatternFont();
  TextScreen screen;
  screen.SetColor(16 + 12, 2);  // blinking light red on green
  screen.PrintText("\xDB");
  screen.SetColor(12, 2);
  screen.PrintText("\xDB");
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    const Frame frame = Rasterize(screen, font, {.blink_shown = shown, .cursor_shown = true});
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool lit = (font.rows[0xDB][y] & (0x80 >> x)) != 0;
        const std::uint32_t steady = lit ? 0xFFFF5555u : 0xFF00AA00u;
        // In the off phase lit and unlit dots alike take the background, so the whole glyph
        // vanishes.
        ASSERT_EQ(frame.At(x, y), shown ? steady : 0xFF00AA00u);
        ASSERT_EQ(frame.At(9 + x, y), steady) << "a cell without the blink bit never blinks";
      }
    }
  }
  EXPECT_TRUE(HasBlinkingCells(screen));
  EXPECT_FALSE(HasBlinkingCells(TextScreen{}));
}

TEST(VgaRaster, DrawsTheCursorAsItsScanLinesInTheCellsForeground) {
  const Cp437Font font = PatternFont();
  TextScreen screen;
  screen.SetColor(11, 4);
  screen.Locate(25, 1);
  screen.PrintText(" ");
  // Printing the space moved the cursor on, so it is put back on that cell; the third argument, 1,
  // makes it visible.
  screen.Locate(25, 1, 1);  // the finale's cursor: row 25, the start shape 6-7
  ASSERT_TRUE(ShowsCursor(screen));
  const Frame off = Rasterize(screen, font, {.blink_shown = true, .cursor_shown = false});
  const Frame on = Rasterize(screen, font, {.blink_shown = true, .cursor_shown = true});
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      const int py = 24 * 16 + y;
      EXPECT_EQ(off.At(x, py), 0xFFAA0000u);
      EXPECT_EQ(on.At(x, py), y >= 12 ? 0xFF55FFFFu : 0xFFAA0000u) << x << "," << y;
    }
  }
  EXPECT_EQ(on.At(9, 24 * 16 + 14), 0xFF000000u) << "the next cell stays as it is";

  screen.Locate(std::nullopt, std::nullopt, 0);
  EXPECT_FALSE(ShowsCursor(screen));
  // No cell blinks here, so the blink phase cannot matter and the whole pictures can be compared.
  EXPECT_EQ(Rasterize(screen, font, {}).pixels, off.pixels) << "a hidden cursor is not drawn";
}

TEST(VgaRaster, DrawsTheCursorOfAFilledRowAtTheNextRowsStart) {
  const Cp437Font font = PatternFont();
  TextScreen screen;
  // Shape 0-7 covers all 16 lines, so both opposite corners of the cell at row 5, column 1 must be
  // in the foreground colour.
  screen.Locate(4, 80, 1, 0, 7);
  screen.PrintText("x");  // column 81: shows at row 5, column 1
  const Frame frame = Rasterize(screen, font, {});
  EXPECT_EQ(frame.At(0, 4 * 16), 0xFFAAAAAAu);
  EXPECT_EQ(frame.At(8, 4 * 16 + 15), 0xFFAAAAAAu);
}

TEST(VgaRaster, FitsTheFourToThreePictureInAnyWindow) {
  struct Case {
    int width;
    int height;
    // The last two numbers are the picture's scale rounded up to whole multiples: 1280 by 960
    // gives 1280 / 720 = 1.8, so 2, and 960 / 400 = 2.4, so 3. The offsets split the spare space
    // evenly, here (1024 - 960) / 2 = 32. An empty window still yields a 1 by 1 area.
    VgaViewport want;
  };
  const Case cases[] = {
      {720, 540, {0, 0, 720, 540, 1, 2}},
      {1440, 1080, {0, 0, 1440, 1080, 2, 3}},
      {1920, 1080, {240, 0, 1440, 1080, 2, 3}},  // pillarboxed
      {800, 1000, {0, 200, 800, 600, 2, 2}},     // letterboxed
      {2160, 1620, {0, 0, 2160, 1620, 3, 5}},
      {1280, 1024, {0, 32, 1280, 960, 2, 3}},
      {100, 75, {0, 0, 100, 75, 1, 1}},  // smaller than the picture: shrunk
      {0, 0, {0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(FitVgaPicture(c.width, c.height), c.want);
  }
}

}  // namespace
}  // namespace dawn
