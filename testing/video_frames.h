#pragma once

// A decoded video frame against the VGA picture the model says it shows.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/psf_font.h"
#include "screen/text_screen.h"
#include "screen/vga_raster.h"

namespace dawn::testing {

struct CellMismatch {
  int row = 0;
  int column = 0;
  std::string seen_as;  // the colours the cell looks most like, e.g. "fg 9 bg 1"
};

struct FrameAgainstScreen {
  // The largest distance, over the cells, between the mean colour of a
  // decoded cell and of the rasterized one (in RGB, 0-255 a channel).
  double worst_cell_mean_error = 0;
  int worst_row = 0;
  int worst_column = 0;
  // Cells that look more like the same glyph in other colours (any other
  // foreground, or any other background) than in the model's: nearer in
  // luma and chroma together.
  std::vector<CellMismatch> mismatches;
};

// The bytes of a 720x400 frame in yuv420p: the Y plane, then U, then V.
inline constexpr std::size_t kYuv420FrameBytes = kVgaPixelCount * 3 / 2;

// `yuv420p`: a decoded frame, BT.601 limited range, as a player receives it.
// The comparison is in those terms, the rasterized picture put into them
// (luma a pixel, chroma a 2x2 block): a thin coloured line keeps its
// brightness, but its colour is shared with its neighbours, in the file as
// on every player.
FrameAgainstScreen CompareFrame(std::span<const std::uint8_t> yuv420p, const TextScreen& screen,
                                const Cp437Font& font, VgaPhase phase);

}  // namespace dawn::testing
