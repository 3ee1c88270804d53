#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "screen/vga_raster.h"

namespace dawn {

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The 720x400 picture at a window's size, as FitVgaPicture places it: each
// window pixel samples the picture enlarged by the whole multiples, with a
// linear blend of the two nearest enlarged pixels on each axis, so only the
// edges of the blocks blend; outside the picture, black. A blend is half and
// half, or none where the edge is within a quarter of a window pixel of the
// pixel's own edge: an edge is then at most a quarter pixel off, and a band of
// two colours shows at most those two, their mean and one quarter mix (their
// fine shades would read as a smear of greys). Tables per window
// column and row make a pixel four lookups, so a changed cell costs only its
// own few window pixels.
class VgaScaler {
 public:
  VgaScaler(int window_width_px, int window_height_px);

  int window_width() const { return window_width_; }
  int window_height() const { return window_height_; }
  const VgaViewport& viewport() const { return viewport_; }

  // The window pixels that read any picture pixel of [x0, x1) x [y0, y1).
  WindowRect AffectedBy(int x0, int y0, int x1, int y1) const;
  // Writes the window pixels of `rect` into `out` (window-sized, `pitch_px`
  // pixels a row) from `picture` (0xAARRGGBB, 720x400).
  void Scale(std::span<const std::uint32_t> picture, WindowRect rect, std::uint32_t* out,
             int pitch_px) const;

 private:
  struct Tap {
    int first = -1;  // picture column or row; -1: outside the picture
    int second = -1;
    std::uint32_t weight = 0;  // of `second`, 0-256
  };
  static std::vector<Tap> Taps(int window_px, int offset, int extent, int picture_px, int multiple);
  static std::pair<int, int> Span(const std::vector<Tap>& taps, int from, int to);

  int window_width_;
  int window_height_;
  VgaViewport viewport_;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
};

}  // namespace dawn
