/*
 * Draws a text screen as VGA pixels and works out when and where its cursor and blinking text
 * show. A frame number becomes a phase, CursorDrawnIn combines the phase with the screen's cursor
 * state, and RasterizeVgaCell paints a cell from the font's rows with the cursor on top.
 * RasterizeVga finds the cursor once and then paints the cells one by one. FitVgaPicture stands
 * apart and only computes where the picture goes in a window.
 */
#include "screen/vga_raster.h"

#include <algorithm>

namespace dawn {

// Even half-periods show, odd ones hide: frame 20 has the blink hidden (20 / 16 = 1) and the
// cursor shown (20 / 8 = 2).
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

std::optional<VgaCursorAt> CursorDrawnIn(const TextScreen& screen, VgaPhase phase) {
  if (!phase.cursor_shown || !screen.cursor_visible()) return std::nullopt;
  const auto lines = CursorScanLinesOf(screen.cursor_start(), screen.cursor_stop());
  if (!lines) return std::nullopt;
  const CursorPosition cursor = screen.DisplayedCursor();
  return VgaCursorAt{cursor.row, cursor.column, *lines};
}

void RasterizeVgaCell(const TextScreen& screen, const Cp437Font& font, VgaPhase phase,
                      const std::optional<VgaCursorAt>& cursor, int row, int column,
                      std::uint32_t* out, std::size_t pitch_px) {
  const Cell& cell = screen.At(row, column);
  const std::uint32_t background = ArgbOfVga(Background(cell.attribute));
  const std::uint32_t ink = ArgbOfVga(Foreground(cell.attribute));
  // Hidden text is painted in the background colour, while `ink` keeps the real colour for the
  // cursor below.
  const std::uint32_t foreground = Blinks(cell.attribute) && !phase.blink_shown ? background : ink;
  // The line-drawing range carries its eighth column into the ninth, so boxes join up.
  const bool ninth_repeats_eighth = cell.glyph >= 0xC0 && cell.glyph <= 0xDF;
  const auto& glyph_rows = font.rows[cell.glyph];
  std::uint32_t* line = out;
  for (int y = 0; y < kVgaCellHeightPx; ++y, line += pitch_px) {
    const std::uint8_t bits = glyph_rows[static_cast<std::size_t>(y)];
    // Bit 7 is the leftmost pixel. The font supplies eight columns, so the ninth is set
    // separately.
    for (int x = 0; x < 8; ++x) line[x] = (bits & (0x80 >> x)) != 0 ? foreground : background;
    line[8] = ninth_repeats_eighth && (bits & 0x01) != 0 ? foreground : background;
  }
  if (!cursor || cursor->row != row || cursor->column != column) return;
  // The cursor takes the colour of the text in its cell.
  for (int y = cursor->lines.first; y <= cursor->lines.last; ++y) {
    std::fill_n(out + static_cast<std::size_t>(y) * pitch_px, kVgaCellWidthPx, ink);
  }
}

void RasterizeVga(const TextScreen& screen, const Cp437Font& font, VgaPhase phase,
                  VgaPixels pixels) {
  const std::optional<VgaCursorAt> cursor = CursorDrawnIn(screen, phase);
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>((row - 1) * kVgaCellHeightPx * kVgaWidthPx +
                                                      (column - 1) * kVgaCellWidthPx);
      RasterizeVgaCell(screen, font, phase, cursor, row, column, pixels.data() + at, kVgaWidthPx);
    }
  }
}

VgaViewport FitVgaPicture(int window_width_px, int window_height_px) {
  VgaViewport viewport;
  const int width = std::max(window_width_px, 1);
  const int height = std::max(window_height_px, 1);
  // Compares the window with 4:3 without dividing. For 1920x1080, 5760 >= 4320, so the height
  // decides: the picture is 1440x1080 at x = 240.
  if (static_cast<long>(width) * 3 >= static_cast<long>(height) * 4) {
    viewport.height = height;
    viewport.width = std::max(1, static_cast<int>(static_cast<long>(height) * 4 / 3));
  } else {
    viewport.width = width;
    viewport.height = std::max(1, static_cast<int>(static_cast<long>(width) * 3 / 4));
  }
  viewport.x = (width - viewport.width) / 2;
  viewport.y = (height - viewport.height) / 2;
  // Rounded up so that the enlarged picture covers the viewport: 1440x1080 gives 2159 / 720 = 2
  // across and 1479 / 400 = 3 down.
  viewport.multiple_x = std::max(1, (viewport.width + kVgaWidthPx - 1) / kVgaWidthPx);
  viewport.multiple_y = std::max(1, (viewport.height + kVgaHeightPx - 1) / kVgaHeightPx);
  return viewport;
}

}  // namespace dawn
