/*
 * Turns a text screen into ARGB pixels. A cell's attribute picks two palette colours, the font's
 * bits choose between them, and the cursor is painted last, over the finished cells. The phase,
 * derived from a frame number, decides whether blinking text and the cursor are drawn.
 * FitVgaPicture touches no pixels: it only works out the picture's place and enlargement in a
 * window.
 */
#include "screen/vga_raster.h"

#include <algorithm>

namespace dawn {

// An even count of half periods means shown. At frame 20, 20 / 16 = 1 hides blinking text, while
// 20 / 8 = 2 shows the cursor.
VgaPhase VgaPhaseAtFrame(std::uint64_t frame) {
  return VgaPhase{
      .blink_shown = (frame / kVgaBlinkHalfPeriodFrames) % 2 == 0,
      .cursor_shown = (frame / kVgaCursorHalfPeriodFrames) % 2 == 0,
  };
}

std::optional<CursorScanLines> CursorScanLinesOf(int start, int stop) {
  constexpr int kLinesPerShapeLine = kVgaCellHeightPx / 8;
  if (start > stop) return std::nullopt;
  const int first = start * kLinesPerShapeLine;
  if (first >= kVgaCellHeightPx) return std::nullopt;
  const int last =
      std::min(stop * kLinesPerShapeLine + kLinesPerShapeLine - 1, kVgaCellHeightPx - 1);
  return CursorScanLines{first, last};
}

bool HasBlinkingCells(const TextScreen& screen) {
  return std::any_of(screen.cells().begin(), screen.cells().end(),
                     [](const Cell& cell) { return Blinks(cell.attribute); });
}

bool ShowsCursor(const TextScreen& screen) {
  return screen.cursor_visible() &&
         CursorScanLinesOf(screen.cursor_start(), screen.cursor_stop()).has_value();
}

void RasterizeVga(const TextScreen& screen, const Cp437Font& font, VgaPhase phase,
                  VgaPixels pixels) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      const std::uint32_t background = ArgbOfVga(Background(cell.attribute));
      // A hidden glyph is drawn in its own background colour, so the cell keeps its background.
      const std::uint32_t foreground = Blinks(cell.attribute) && !phase.blink_shown
                                           ? background
                                           : ArgbOfVga(Foreground(cell.attribute));
      // The line-drawing range carries its eighth column into the ninth, so boxes join up.
      const bool ninth_repeats_eighth = cell.glyph >= 0xC0 && cell.glyph <= 0xDF;
      const auto& glyph_rows = font.rows[cell.glyph];
      std::size_t at = static_cast<std::size_t>((row - 1) * kVgaCellHeightPx * kVgaWidthPx +
                                                (column - 1) * kVgaCellWidthPx);
      for (int y = 0; y < kVgaCellHeightPx; ++y, at += kVgaWidthPx) {
        const std::uint8_t bits = glyph_rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x) {
          pixels[at + static_cast<std::size_t>(x)] =
              (bits & (0x80 >> x)) != 0 ? foreground : background;
        }
        pixels[at + 8] = ninth_repeats_eighth && (bits & 0x01) != 0 ? foreground : background;
      }
    }
  }
  if (!phase.cursor_shown || !screen.cursor_visible()) return;
  const auto lines = CursorScanLinesOf(screen.cursor_start(), screen.cursor_stop());
  if (!lines) return;
  // Column 81 is already mapped to a real cell here, which keeps both the cell lookup and the
  // pixel offsets within the screen.
  const CursorPosition cursor = screen.DisplayedCursor();
  // The cursor takes the colour of the text in its cell.
  const std::uint32_t colour =
      ArgbOfVga(Foreground(screen.At(cursor.row, cursor.column).attribute));
  for (int y = lines->first; y <= lines->last; ++y) {
    const std::size_t at =
        static_cast<std::size_t>(((cursor.row - 1) * kVgaCellHeightPx + y) * kVgaWidthPx +
                                 (cursor.column - 1) * kVgaCellWidthPx);
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), kVgaCellWidthPx, colour);
  }
}

VgaViewport FitVgaPicture(int window_width_px, int window_height_px) {
  VgaViewport viewport;
  const int width = std::max(window_width_px, 1);
  const int height = std::max(window_height_px, 1);
  // Cross-multiplying compares the window with 4:3 without fractions. At 1920x1080, 5760 >= 4320,
  // so the height rules: the picture is 1440x1080 at x = 240, with multiples 2 and 3.
  if (static_cast<long>(width) * 3 >= static_cast<long>(height) * 4) {
    viewport.height = height;
    viewport.width = std::max(1, static_cast<int>(static_cast<long>(height) * 4 / 3));
  } else {
    viewport.width = width;
    // A window one pixel wide would give 3 / 4 = 0, hence the minimum of one.
    viewport.height = std::max(1, static_cast<int>(static_cast<long>(width) * 3 / 4));
  }
  viewport.x = (width - viewport.width) / 2;
  viewport.y = (height - viewport.height) / 2;
  // Rounds up, so that the enlarged picture covers the viewport and is then only shrunk.
  viewport.multiple_x = std::max(1, (viewport.width + kVgaWidthPx - 1) / kVgaWidthPx);
  viewport.multiple_y = std::max(1, (viewport.height + kVgaHeightPx - 1) / kVgaHeightPx);
  return viewport;
}

}  // namespace dawn
