/*
 * Turns a text screen and a blink phase into pixels: first a 720x400 picture, then, once a window
 * size is set, a scaled window image, redoing just the cells that changed. Draw compares each
 * cell's look with the one it last drew, rasterizes those that differ and gathers the changed runs
 * in changed_. Present hands these runs to Scale, which fills window_ and records the updates. The
 * time functions convert between nanoseconds and 70 Hz frames, giving the phase to draw and the
 * moment it next changes.
 */
#include "screen/vga_presenter.h"

#include <algorithm>
#include <cstring>

namespace dawn {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr CellRect kWholeScreen{0, 0, TextScreen::kColumns, TextScreen::kRows};
constexpr std::size_t kCellPixels = kVgaCellWidthPx * kVgaCellHeightPx;

std::size_t CellOffset(int row, int column) {
  // Row and column count from 0 here: row 1, column 2 starts at 1 * 16 * 720 + 2 * 9 = 11538.
  return static_cast<std::size_t>(row * kVgaCellHeightPx * kVgaWidthPx + column * kVgaCellWidthPx);
}

// Bytes R, G, B, A in memory, on a little-endian machine (as WebAssembly is).
std::uint32_t RgbaOfArgb(std::uint32_t argb) {
  // Alpha and green stay while red and blue trade places: 0xFF112233 becomes 0xFF332211, in memory
  // the bytes 11 22 33 FF.
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

}  // namespace

std::uint64_t VgaFrameAt(VgaTime at) {
  // Times before zero count as frame 0; a negative count would wrap in the cast to unsigned.
  const std::int64_t ns = std::max<std::int64_t>(at.count(), 0);
  // In two parts, so that years of nanoseconds times 70 cannot overflow.
  return static_cast<std::uint64_t>(ns / kNanosecondsPerSecond) * kVgaFrameHz +
         static_cast<std::uint64_t>(ns % kNanosecondsPerSecond * kVgaFrameHz /
                                    kNanosecondsPerSecond);
}

VgaTime VgaFrameStart(std::uint64_t frame) {
  const auto seconds = static_cast<std::int64_t>(frame / kVgaFrameHz);
  const auto rest = static_cast<std::int64_t>(frame % kVgaFrameHz);
  // Rounded up, so that VgaFrameAt gives `frame` back: frame 1 starts at 14285715 ns, since
  // 14285714 * 70 is still 20 short of a full second.
  return VgaTime(seconds * kNanosecondsPerSecond +
                 (rest * kNanosecondsPerSecond + kVgaFrameHz - 1) / kVgaFrameHz);
}

VgaPhase VisibleVgaPhase(const TextScreen& screen, VgaTime at) {
  VgaPhase phase = VgaPhaseAtFrame(VgaFrameAt(at));
  if (!HasBlinkingCells(screen)) phase.blink_shown = true;
  if (!ShowsCursor(screen)) phase.cursor_shown = true;
  return phase;
}

std::optional<VgaTime> NextVgaPhaseChange(const TextScreen& screen, VgaTime at) {
  std::uint64_t period = 0;
  if (ShowsCursor(screen)) {
    period = kVgaCursorHalfPeriodFrames;  // the blink's changes fall on the cursor's
  } else if (HasBlinkingCells(screen)) {
    period = kVgaBlinkHalfPeriodFrames;
  } else {
    return std::nullopt;
  }
  // The next multiple of the period after the current frame, even when that frame is a multiple
  // itself: with period 8, frame 16 gives (16 / 8 + 1) * 8 = 24.
  return VgaFrameStart((VgaFrameAt(at) / period + 1) * period);
}

VgaPresenter::VgaPresenter(const Cp437Font& font, VgaPixelOrder order)
    : font_(font),
      order_(order),
      picture_(kVgaPixelCount, 0xFF000000u),
      looks_(static_cast<std::size_t>(TextScreen::kRows * TextScreen::kColumns)) {}

const std::vector<CellRect>& VgaPresenter::Draw(const TextScreen& screen, VgaPhase phase) {
  changed_.clear();
  const std::optional<VgaCursorAt> cursor = CursorDrawnIn(screen, phase);
  std::array<std::uint32_t, kCellPixels> cell_pixels{};
  for (int row = 0; row < TextScreen::kRows; ++row) {
    int run_start = -1;
    // The extra step past the last column, where `changed` stays false, closes a run that reaches
    // the right edge.
    for (int column = 0; column <= TextScreen::kColumns; ++column) {
      bool changed = false;
      if (column < TextScreen::kColumns) {
        const Cell& cell = screen.At(row + 1, column + 1);
        Look look{cell.glyph, cell.attribute, Blinks(cell.attribute) && !phase.blink_shown};
        if (cursor && cursor->row == row + 1 && cursor->column == column + 1) {
          look.cursor_first = static_cast<std::int8_t>(cursor->lines.first);
          look.cursor_last = static_cast<std::int8_t>(cursor->lines.last);
        }
        Look& was = looks_[static_cast<std::size_t>(row * TextScreen::kColumns + column)];
        // The initial looks could equal a real cell's, so drawn_ makes the first drawing rasterize
        // every cell.
        if (!drawn_ || look != was) {
          was = look;
          RasterizeVgaCell(screen, font_, phase, cursor, row + 1, column + 1, cell_pixels.data(),
                           kVgaCellWidthPx);
          std::uint32_t* at = picture_.data() + CellOffset(row, column);
          for (int y = 0; y < kVgaCellHeightPx; ++y, at += kVgaWidthPx) {
            const std::uint32_t* line = cell_pixels.data() + y * kVgaCellWidthPx;
            // A new look can give the same pixels, such as a new foreground on a glyph without set
            // bits, so the pixels decide.
            if (std::memcmp(at, line, kVgaCellWidthPx * sizeof(std::uint32_t)) != 0) {
              std::memcpy(at, line, kVgaCellWidthPx * sizeof(std::uint32_t));
              changed = true;
            }
          }
        }
      }
      if (changed && run_start < 0) run_start = column;
      if (!changed && run_start >= 0) {
        // Changes in columns 3 to 5 close at column 6 as {3, row, 3, 1}.
        changed_.push_back({run_start, row, column - run_start, 1});
        run_start = -1;
      }
    }
  }
  if (!drawn_) changed_.assign(1, kWholeScreen);
  drawn_ = true;
  return changed_;
}

void VgaPresenter::SetWindowSize(int width_px, int height_px) {
  width_px = std::max(width_px, 1);
  height_px = std::max(height_px, 1);
  if (scaler_ && scaler_->window_width() == width_px && scaler_->window_height() == height_px) {
    return;
  }
  scaler_.emplace(width_px, height_px);
  window_.assign(static_cast<std::size_t>(width_px) * static_cast<std::size_t>(height_px), 0);
  window_stale_ = true;
}

void VgaPresenter::Scale(const CellRect& cells) {
  // The whole screen maps to the whole window, not just the picture's part of it, so the borders
  // are written too.
  const WindowRect rect =
      cells == kWholeScreen
          ? WindowRect{0, 0, scaler_->window_width(), scaler_->window_height()}
          : scaler_->AffectedBy(cells.column * kVgaCellWidthPx, cells.row * kVgaCellHeightPx,
                                (cells.column + cells.columns) * kVgaCellWidthPx,
                                (cells.row + cells.rows) * kVgaCellHeightPx);
  if (rect.empty()) return;
  const int width = scaler_->window_width();
  scaler_->Scale(picture_, rect, window_.data(), width);
  if (order_ == VgaPixelOrder::kRgbaBytes) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      std::uint32_t* line = window_.data() + static_cast<std::ptrdiff_t>(y) * width;
      // Covers exactly the pixels just written as ARGB; those outside are already swapped, and a
      // second swap would undo them.
      for (int x = rect.x; x < rect.x + rect.width; ++x) line[x] = RgbaOfArgb(line[x]);
    }
  }
  updates_.push_back({cells, rect});
}

std::span<const VgaUpdate> VgaPresenter::Present(const TextScreen& screen, VgaPhase phase) {
  Draw(screen, phase);
  if (!scaler_) return {};
  // Redraw scales the picture that Draw has just updated, so the runs in changed_ are covered by
  // it.
  if (window_stale_) return Redraw();
  updates_.clear();
  for (const CellRect& cells : changed_) Scale(cells);
  return updates_;
}

std::span<const VgaUpdate> VgaPresenter::Redraw() {
  updates_.clear();
  if (!scaler_) return updates_;
  Scale(kWholeScreen);
  window_stale_ = false;
  return updates_;
}

}  // namespace dawn
