/*
 * Resizes the picture to a window through two tables, one per axis, built once in the constructor.
 * A tap names the two picture columns or rows a window pixel reads and the weight of the second.
 * Scale mixes along the upper and lower rows first, then between them. AffectedBy searches the
 * same tables in the other direction, from a changed picture area to the window pixels that need
 * scaling again.
 */
#include "screen/vga_scaler.h"

#include <algorithm>
#include <cmath>

namespace dawn {
namespace {

// Blends two 0xAARRGGBB pixels, two channels at a time; weight 0-256 of `b`.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  if (a == b || weight == 0) return a;
  if (weight >= 256) return b;
  const std::uint32_t keep = 256 - weight;
  // Red and blue sit 16 bits apart, and the weights add up to 256, so neither product spills into
  // the other channel or out of 32 bits. Mixing 0 and 255 at weight 128 gives 127.
  const std::uint32_t red_blue = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8;
  const std::uint32_t green = ((a & 0x0000FF00u) * keep + (b & 0x0000FF00u) * weight) >> 8;
  return 0xFF000000u | (red_blue & 0x00FF00FFu) | (green & 0x0000FF00u);
}

}  // namespace

// The initialisers build on each other: the viewport needs the clamped window size, and the taps
// need the viewport. Members are initialised in declaration order, so the header must keep this
// order.
VgaScaler::VgaScaler(int window_width_px, int window_height_px)
    : window_width_(std::max(window_width_px, 1)),
      window_height_(std::max(window_height_px, 1)),
      viewport_(FitVgaPicture(window_width_, window_height_)),
      columns_(
          Taps(window_width_, viewport_.x, viewport_.width, kVgaWidthPx, viewport_.multiple_x)),
      rows_(Taps(window_height_, viewport_.y, viewport_.height, kVgaHeightPx,
                 viewport_.multiple_y)) {}

std::vector<VgaScaler::Tap> VgaScaler::Taps(int window_px, int offset, int extent, int picture_px,
                                            int multiple) {
  // Entries start at -1, and the loop fills only the viewport's part; the rest marks the black
  // border.
  std::vector<Tap> taps(static_cast<std::size_t>(window_px));
  const int enlarged_px = picture_px * multiple;
  for (int i = 0; i < extent; ++i) {
    // The centre of window pixel i, in enlarged pixels (whose centres are at k + 0.5).
    const double at = (i + 0.5) * enlarged_px / extent - 0.5;
    const int lower = std::clamp(static_cast<int>(std::floor(at)), 0, enlarged_px - 1);
    const int upper = std::min(lower + 1, enlarged_px - 1);
    const double fraction = std::clamp(at - lower, 0.0, 1.0);
    Tap& tap = taps[static_cast<std::size_t>(offset + i)];
    // At multiple 3, enlarged pixels 4 and 5 both belong to picture pixel 1 and need no blend; 5
    // and 6 belong to 1 and 2 and may.
    tap.first = lower / multiple;
    tap.second = upper / multiple;
    if (tap.first == tap.second || fraction < 0.25) {
      tap.weight = 0;
    } else {
      tap.weight = fraction > 0.75 ? 256 : 128;
    }
  }
  return taps;
}

// The window pixels [first, last) whose taps reach picture pixels [from, to).
std::pair<int, int> VgaScaler::Span(const std::vector<Tap>& taps, int from, int to) {
  int first = -1;
  int last = -1;
  for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
    const Tap& tap = taps[static_cast<std::size_t>(i)];
    if (tap.first < 0) continue;
    if (tap.second >= from && tap.first < to) {
      if (first < 0) first = i;
      last = i + 1;
    } else if (first >= 0) {
      break;  // taps only grow
    }
  }
  return {first, last};
}

WindowRect VgaScaler::AffectedBy(int x0, int y0, int x1, int y1) const {
  const auto [left, right] = Span(columns_, x0, x1);
  const auto [top, bottom] = Span(rows_, y0, y1);
  // A window smaller than the picture skips some columns or rows, so a changed area may reach no
  // window pixel at all.
  if (left < 0 || top < 0) return {};
  return {left, top, right - left, bottom - top};
}

void VgaScaler::Scale(std::span<const std::uint32_t> picture, WindowRect rect, std::uint32_t* out,
                      int pitch_px) const {
  const int x_end = std::min(rect.x + rect.width, window_width_);
  const int y_end = std::min(rect.y + rect.height, window_height_);
  for (int y = std::max(rect.y, 0); y < y_end; ++y) {
    // `out` is addressed from the window's origin, not from the corner of `rect`.
    std::uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * pitch_px;
    const Tap& row = rows_[static_cast<std::size_t>(y)];
    for (int x = std::max(rect.x, 0); x < x_end; ++x) {
      const Tap& column = columns_[static_cast<std::size_t>(x)];
      if (row.first < 0 || column.first < 0) {
        line[x] = 0xFF000000u;
        continue;
      }
      const std::size_t top = static_cast<std::size_t>(row.first) * kVgaWidthPx;
      const std::size_t bottom = static_cast<std::size_t>(row.second) * kVgaWidthPx;
      const std::uint32_t upper =
          Blend(picture[top + static_cast<std::size_t>(column.first)],
                picture[top + static_cast<std::size_t>(column.second)], column.weight);
      const std::uint32_t lower =
          row.weight == 0
              ? upper
              : Blend(picture[bottom + static_cast<std::size_t>(column.first)],
                      picture[bottom + static_cast<std::size_t>(column.second)], column.weight);
      line[x] = Blend(upper, lower, row.weight);
    }
  }
}

}  // namespace dawn
