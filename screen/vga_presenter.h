#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "screen/psf_font.h"
#include "screen/text_screen.h"
#include "screen/vga_raster.h"
#include "screen/vga_scaler.h"

namespace dawn {

// A moment on the VGA's clock: the time since its frame count was 0. Each
// host brings its own (a steady clock, the page's clock, a video's frame
// times); nothing here reads one.
using VgaTime = std::chrono::nanoseconds;

// The frame count at `at` (70 Hz), and the first moment of `frame`.
std::uint64_t VgaFrameAt(VgaTime at);
VgaTime VgaFrameStart(std::uint64_t frame);

// The blink and cursor phase in which `screen` shows at `at`, as far as it
// shows them: with nothing blinking, blink_shown; without a cursor drawn,
// cursor_shown. Two moments draw the screen alike exactly when these agree.
VgaPhase VisibleVgaPhase(const TextScreen& screen, VgaTime at);
// The first moment after `at` at which that phase changes; nullopt when it
// never does (nothing blinks and no cursor shows).
std::optional<VgaTime> NextVgaPhaseChange(const TextScreen& screen, VgaTime at);

// The cells [column, column + columns) x [row, row + rows), counted from 0.
struct CellRect {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// Changed cells and the window pixels they cover.
struct VgaUpdate {
  CellRect cells;
  WindowRect window;
  friend bool operator==(const VgaUpdate&, const VgaUpdate&) = default;
};

// How a host's blit takes the window's pixels.
enum class VgaPixelOrder {
  kArgb,       // 0xAARRGGBB words (SDL's ARGB8888)
  kRgbaBytes,  // the bytes R, G, B, A (a canvas's ImageData)
};

// The VGA picture of a text screen as every host shows it: the 720x400
// picture, the cells whose pixels changed since the last drawing, and those
// cells scaled to a window (VgaScaler), so a host only blits. A cell is drawn
// again only when what it shows (glyph, colours, blink, cursor) changed, and
// counts as changed only when its pixels did: a blink costs its cells.
class VgaPresenter {
 public:
  explicit VgaPresenter(const Cp437Font& font, VgaPixelOrder order = VgaPixelOrder::kArgb);

  // Draws `screen` in `phase`; the cells whose pixels differ from the last
  // drawing, each row's runs of them as one rectangle (all of the screen,
  // once, the first time).
  const std::vector<CellRect>& Draw(const TextScreen& screen, VgaPhase phase);
  const std::vector<CellRect>& DrawAt(const TextScreen& screen, VgaTime at) {
    return Draw(screen, VisibleVgaPhase(screen, at));
  }
  // The picture last drawn: 0xAARRGGBB, row-major from the top left.
  std::span<const std::uint32_t, kVgaPixelCount> picture() const {
    return std::span<const std::uint32_t, kVgaPixelCount>(picture_.data(), kVgaPixelCount);
  }

  // The window's size in pixels; a new size scales the whole picture at the
  // next Present.
  void SetWindowSize(int width_px, int height_px);
  bool has_window() const { return scaler_.has_value(); }
  // Draws as Draw does and scales what changed into the window's pixels: the
  // updates to send, the whole window after a new size.
  std::span<const VgaUpdate> Present(const TextScreen& screen, VgaPhase phase);
  // The whole picture scaled into the window again (after an expose).
  std::span<const VgaUpdate> Redraw();

  // The window's pixels (window_width() a row), in the presenter's order.
  std::span<const std::uint32_t> window_pixels() const { return window_; }
  int window_width() const { return scaler_ ? scaler_->window_width() : 0; }
  int window_height() const { return scaler_ ? scaler_->window_height() : 0; }

 private:
  // What decides a cell's pixels.
  struct Look {
    std::uint8_t glyph = 0;
    std::uint8_t attribute = 0;
    bool ink_hidden = false;
    std::int8_t cursor_first = -1;
    std::int8_t cursor_last = -1;
    friend bool operator==(const Look&, const Look&) = default;
  };
  void Scale(const CellRect& cells);

  Cp437Font font_;
  VgaPixelOrder order_;
  std::vector<std::uint32_t> picture_;
  std::vector<Look> looks_;
  bool drawn_ = false;
  std::vector<CellRect> changed_;
  std::optional<VgaScaler> scaler_;
  bool window_stale_ = true;
  std::vector<std::uint32_t> window_;
  std::vector<VgaUpdate> updates_;
};

}  // namespace dawn
