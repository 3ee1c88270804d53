#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "screen/psf_font.h"
#include "screen/text_screen.h"
#include "screen/vga_palette.h"

namespace dawn {

// The VGA's 80x25 colour text mode: 9x16 cells, 720x400 pixels, 70 frames a second.
inline constexpr int kVgaCellWidthPx = 9;
inline constexpr int kVgaCellHeightPx = 16;
inline constexpr int kVgaWidthPx = TextScreen::kColumns * kVgaCellWidthPx;
inline constexpr int kVgaHeightPx = TextScreen::kRows * kVgaCellHeightPx;
inline constexpr int kVgaFrameHz = 70;
// Blinking text shows for 16 frames and hides for 16; the cursor is on for 8, off for 8.
inline constexpr int kVgaBlinkHalfPeriodFrames = 16;
inline constexpr int kVgaCursorHalfPeriodFrames = 8;
inline constexpr std::size_t kVgaPixelCount =
    static_cast<std::size_t>(kVgaWidthPx) * static_cast<std::size_t>(kVgaHeightPx);

// Pixels as 0xAARRGGBB (SDL's ARGB8888), row-major from the top left.
using VgaPixels = std::span<std::uint32_t, kVgaPixelCount>;

struct VgaPhase {
  bool blink_shown = true;   // blinking cells show their foreground
  bool cursor_shown = true;  // the cursor's scan lines are lit
  friend bool operator==(const VgaPhase&, const VgaPhase&) = default;
};

VgaPhase VgaPhaseAtFrame(std::uint64_t frame);

// The first and last scan line of a 16-line cell that a cursor shape covers.
// Shapes are given for 8-line cells (the show's 6-7 is the underline), so each
// line becomes two; lines past the cell are cut off; a start after the stop
// shows no cursor, as on the VGA.
struct CursorScanLines {
  int first = 0;
  int last = 0;
  friend bool operator==(const CursorScanLines&, const CursorScanLines&) = default;
};
std::optional<CursorScanLines> CursorScanLinesOf(int start, int stop);

inline constexpr std::uint32_t ArgbOfVga(int colour) {
  const Rgb& rgb = kVgaPalette[static_cast<std::size_t>(colour & 0x0F)];
  return 0xFF000000u | static_cast<std::uint32_t>(rgb.red) << 16 |
         static_cast<std::uint32_t>(rgb.green) << 8 | rgb.blue;
}

// Whether the picture changes between blink phases or cursor phases.
bool HasBlinkingCells(const TextScreen& screen);
bool ShowsCursor(const TextScreen& screen);

// Where the cursor is drawn in `phase` (cells from 1), if it is.
struct VgaCursorAt {
  int row = 0;
  int column = 0;
  CursorScanLines lines;
};
std::optional<VgaCursorAt> CursorDrawnIn(const TextScreen& screen, VgaPhase phase);

// Draws the whole screen as the VGA shows it in `phase`.
void RasterizeVga(const TextScreen& screen, const Cp437Font& font, VgaPhase phase,
                  VgaPixels pixels);
// Draws one cell (row and column from 1) as RasterizeVga does, its 9x16
// pixels from `out`, `pitch_px` pixels a line; `cursor` is CursorDrawnIn's.
void RasterizeVgaCell(const TextScreen& screen, const Cp437Font& font, VgaPhase phase,
                      const std::optional<VgaCursorAt>& cursor, int row, int column,
                      std::uint32_t* out, std::size_t pitch_px);

// Where the 720x400 picture goes in a window: the largest 4:3 rectangle that
// fits, centred (the rest is black). The picture is first enlarged by whole
// multiples, nearest-neighbour, to the smallest size that covers that
// rectangle on each axis (at least 1x), and only that is shrunk the remaining
// fraction (sharp bilinear), so a blend can fall only on a pixel's edge.
struct VgaViewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int multiple_x = 1;
  int multiple_y = 1;
  friend bool operator==(const VgaViewport&, const VgaViewport&) = default;
};
VgaViewport FitVgaPicture(int window_width_px, int window_height_px);

}  // namespace dawn
