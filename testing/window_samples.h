#pragma once

// Points of a window showing the VGA picture where the picture is one colour
// all around, so that scaling cannot blend it: the window's colour there must
// be exactly the picture's. Blinking cells and the cursor's cell are left out
// (their phase may differ). Header-only: the benchmarks have no test library.
#include <cstdint>
#include <vector>

#include "screen/text_screen.h"
#include "screen/vga_raster.h"

namespace dawn::testing {

struct WindowSample {
  int x = 0;  // in the window
  int y = 0;
  int picture_x = 0;
  int picture_y = 0;
  std::uint32_t colour = 0;
};

inline std::vector<WindowSample> WindowSamples(const TextScreen& screen,
                                               const std::vector<std::uint32_t>& picture,
                                               int window_width, int window_height) {
  const VgaViewport viewport = FitVgaPicture(window_width, window_height);
  const auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y * 720 + x)]; };
  const CursorPosition cursor = screen.DisplayedCursor();
  std::vector<WindowSample> samples;
  for (int y = 1; y < 399; y += 3) {
    for (int x = 1; x < 719; x += 3) {
      const int row = y / 16 + 1;
      const int column = x / 9 + 1;
      if (Blinks(screen.At(row, column).attribute)) continue;
      if (screen.cursor_visible() && cursor.row == row && cursor.column == column) continue;
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = at(x + dx, y + dy) == at(x, y);
      }
      if (!uniform) continue;
      samples.push_back({viewport.x + (2 * x + 1) * viewport.width / (2 * 720),
                         viewport.y + (2 * y + 1) * viewport.height / (2 * 400), x, y, at(x, y)});
    }
  }
  return samples;
}

}  // namespace dawn::testing
