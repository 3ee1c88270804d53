/*
 * Judges a decoded yuv420p frame against the picture a text screen should give, cell by cell.
 * CompareFrame rasterizes the screen, then the same screen in each of 15 other foregrounds and 7
 * other backgrounds, and puts all of these into the frame's own luma and chroma terms. A cell
 * fails when a recoloured picture lies nearer to the frame than the expected one does, so coding
 * loss needs no fixed tolerance. A separate mean-colour distance reports the worst cell.
 */
#include "testing/video_frames.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>

namespace dawn::testing {
namespace {

using Pixels = std::vector<std::uint32_t>;

// `screen` with each cell's colours as `recolour` says, cursor and all else kept.
TextScreen Recoloured(const TextScreen& screen, const std::function<Cell(Cell)>& recolour) {
  TextScreen out = screen;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell cell = recolour(screen.At(row, column));
      out.Locate(row, column);
      // SetColor takes blinking as 16 added to the foreground: a blinking 7 goes in as 23.
      out.SetColor(Foreground(cell.attribute) + (Blinks(cell.attribute) ? 16 : 0),
                   Background(cell.attribute));
      out.PrintText(std::string(1, static_cast<char>(cell.glyph)));
    }
  }
  // Printing moved the copy's cursor, so the original's place is put back last.
  const CursorPosition cursor = screen.DisplayedCursor();
  out.Locate(cursor.row, cursor.column);
  return out;
}

Pixels Rasterized(const TextScreen& screen, const Cp437Font& font, VgaPhase phase) {
  Pixels pixels(kVgaPixelCount);
  RasterizeVga(screen, font, phase, VgaPixels(pixels.data(), kVgaPixelCount));
  return pixels;
}

constexpr int kChromaWidth = kVgaWidthPx / 2;

// A picture in yuv420p's terms, BT.601 limited range, unrounded.
struct Yuv {
  std::vector<float> y = std::vector<float>(kVgaPixelCount);
  std::vector<float> u = std::vector<float>(kVgaPixelCount / 4);
  std::vector<float> v = std::vector<float>(kVgaPixelCount / 4);
};

Yuv ToYuv(const Pixels& argb) {
  Yuv out;
  const auto channel = [&](std::size_t at, int shift) {
    return static_cast<float>((argb[at] >> shift) & 0xFF);
  };
  for (std::size_t i = 0; i < kVgaPixelCount; ++i) {
    out.y[i] = 16.0f + 0.256788f * channel(i, 16) + 0.504129f * channel(i, 8) +
               0.097906f * channel(i, 0);
  }
  for (int cy = 0; cy < kVgaHeightPx / 2; ++cy) {
    for (int cx = 0; cx < kChromaWidth; ++cx) {
      float r = 0, g = 0, b = 0;
      for (const int dy : {0, 1}) {
        for (const int dx : {0, 1}) {
          const auto at = static_cast<std::size_t>((2 * cy + dy) * kVgaWidthPx + 2 * cx + dx);
          r += channel(at, 16) / 4;
          g += channel(at, 8) / 4;
          b += channel(at, 0) / 4;
        }
      }
      const auto at = static_cast<std::size_t>(cy * kChromaWidth + cx);
      // The weights of each line sum to zero, or nearly, so a grey gives 128 in both planes.
      out.u[at] = 128.0f - 0.148223f * r - 0.290993f * g + 0.439216f * b;
      out.v[at] = 128.0f + 0.439216f * r - 0.367788f * g - 0.071427f * b;
    }
  }
  return out;
}

// The planes lie end to end: 288000 bytes of Y, then 72000 of U and 72000 of V. The size is not
// checked here; CompareFrame turns away other lengths first.
Yuv FromDecoded(std::span<const std::uint8_t> yuv420p) {
  Yuv out;
  for (std::size_t i = 0; i < out.y.size(); ++i) out.y[i] = yuv420p[i];
  for (std::size_t i = 0; i < out.u.size(); ++i) {
    out.u[i] = yuv420p[out.y.size() + i];
    out.v[i] = yuv420p[out.y.size() + out.u.size() + i];
  }
  return out;
}

// Rows and columns count from 1, x and y inside the cell from 0: row 2, column 3, x 1, y 0 is 16 *
// 720 + 18 + 1 = 11539.
std::size_t PixelIndex(int row, int column, int x, int y) {
  return static_cast<std::size_t>(((row - 1) * kVgaCellHeightPx + y) * kVgaWidthPx +
                                  (column - 1) * kVgaCellWidthPx + x);
}

// The chroma samples wholly inside a cell: columns [first, end), and its 8 rows.
std::pair<int, int> ChromaColumns(int column) {
  // Cells are 9 pixels wide and chroma samples 2, so every second cell border cuts a sample in
  // two. Column 1 (pixels 0-8) gets samples 0-3 and column 2 (pixels 9-17) samples 5-8; sample 4
  // mixes both cells and is left out of both.
  const int x0 = (column - 1) * kVgaCellWidthPx;
  return {(x0 + 1) / 2, (x0 + kVgaCellWidthPx) / 2};
}

template <typename Visit>
void ForChromaOf(int row, int column, Visit visit) {
  const auto [first, end] = ChromaColumns(column);
  for (int cy = (row - 1) * kVgaCellHeightPx / 2; cy < row * kVgaCellHeightPx / 2; ++cy) {
    for (int cx = first; cx < end; ++cx) visit(static_cast<std::size_t>(cy * kChromaWidth + cx));
  }
}

// How far the decoded cell is from `picture`'s, luma a pixel and chroma a
// sample standing for its four pixels.
double CellError(const Yuv& decoded, const Yuv& picture, int row, int column) {
  double sum = 0;
  for (int y = 0; y < kVgaCellHeightPx; ++y) {
    for (int x = 0; x < kVgaCellWidthPx; ++x) {
      const std::size_t at = PixelIndex(row, column, x, y);
      const double d = decoded.y[at] - picture.y[at];
      sum += d * d;
    }
  }
  ForChromaOf(row, column, [&](std::size_t at) {
    const double du = decoded.u[at] - picture.u[at];
    const double dv = decoded.v[at] - picture.v[at];
    sum += 4 * (du * du + dv * dv);
  });
  return sum;
}

// The cell's mean colour in RGB, from its mean luma and chroma.
std::array<double, 3> MeanRgb(const Yuv& picture, int row, int column) {
  double y = 0, u = 0, v = 0;
  int pixels = 0, samples = 0;
  for (int dy = 0; dy < kVgaCellHeightPx; ++dy) {
    for (int dx = 0; dx < kVgaCellWidthPx; ++dx) {
      y += picture.y[PixelIndex(row, column, dx, dy)];
      ++pixels;
    }
  }
  ForChromaOf(row, column, [&](std::size_t at) {
    u += picture.u[at];
    v += picture.v[at];
    ++samples;
  });
  // Luma is averaged over all pixels of the cell, chroma only over the samples ForChromaOf visits.
  // Taking off 16 and 128 undoes the offsets of ToYuv: mean luma 235 with neutral chroma gives 219
  // * 1.164384, about 255.
  y = y / pixels - 16;
  u = u / samples - 128;
  v = v / samples - 128;
  return {1.164384 * y + 1.596027 * v, 1.164384 * y - 0.391762 * u - 0.812968 * v,
          1.164384 * y + 2.017232 * u};
}

bool SameCell(const Pixels& a, const Pixels& b, int row, int column) {
  for (int y = 0; y < kVgaCellHeightPx; ++y) {
    for (int x = 0; x < kVgaCellWidthPx; ++x) {
      if (a[PixelIndex(row, column, x, y)] != b[PixelIndex(row, column, x, y)]) return false;
    }
  }
  return true;
}

}  // namespace

FrameAgainstScreen CompareFrame(std::span<const std::uint8_t> yuv420p, const TextScreen& screen,
                                const Cp437Font& font, VgaPhase phase) {
  FrameAgainstScreen result;
  // The planes are read by fixed offsets, so a frame of another size ends here with one mismatch
  // at row 0, column 0, which is no cell.
  if (yuv420p.size() != kYuv420FrameBytes) {
    result.mismatches.push_back({0, 0, "a frame of " + std::to_string(yuv420p.size()) + " bytes"});
    return result;
  }
  const Yuv decoded = FromDecoded(yuv420p);
  const Pixels expected = Rasterized(screen, font, phase);
  const Yuv expected_yuv = ToYuv(expected);

  struct Candidate {
    std::string name;
    Pixels pixels;
    Yuv yuv;
  };
  // The same glyphs with every other foreground, then every other background.
  std::vector<Candidate> others;
  const auto add = [&](std::string name, std::uint8_t (*recolour)(std::uint8_t, int), int shift) {
    const TextScreen other = Recoloured(screen, [&](Cell cell) {
      cell.attribute = recolour(cell.attribute, shift);
      return cell;
    });
    others.push_back({std::move(name), Rasterized(other, font, phase), {}});
  };
  for (int shift = 1; shift < 16; ++shift) {
    add("foreground +" + std::to_string(shift),
        [](std::uint8_t attribute, int by) {
          // 0xF0 keeps the background and the blink bit. The sum wraps, so shifts 1 to 15 reach
          // each other foreground once: 0x1F with +1 becomes 0x10.
          return static_cast<std::uint8_t>((attribute & 0xF0) | (Foreground(attribute) + by) % 16);
        },
        shift);
  }
  for (int shift = 1; shift < 8; ++shift) {
    add("background +" + std::to_string(shift),
        [](std::uint8_t attribute, int by) {
          // 0x8F keeps the blink bit and the foreground. % binds before <<, so the wrapped
          // background moves to bits 4-6: 0x1F with +7 becomes 0x0F.
          return static_cast<std::uint8_t>((attribute & 0x8F) | (Background(attribute) + by) % 8
                                                                    << 4);
        },
        shift);
  }
  for (Candidate& other : others) other.yuv = ToYuv(other.pixels);

  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const auto seen = MeanRgb(decoded, row, column);
      const auto want = MeanRgb(expected_yuv, row, column);
      double distance = 0;
      for (std::size_t c = 0; c < 3; ++c) distance += (seen[c] - want[c]) * (seen[c] - want[c]);
      distance = std::sqrt(distance);
      if (distance > result.worst_cell_mean_error) {
        result.worst_cell_mean_error = distance;
        result.worst_row = row;
        result.worst_column = column;
      }

      const double own = CellError(decoded, expected_yuv, row, column);
      for (const Candidate& other : others) {
        // A tie goes to the expected picture. A cell with no lit pixels looks the same in any
        // foreground, so it can fail only through a background.
        if (CellError(decoded, other.yuv, row, column) < own &&
            !SameCell(other.pixels, expected, row, column)) {
          // One entry a cell: the first nearer candidate in order, foregrounds before backgrounds,
          // gives the name.
          result.mismatches.push_back({row, column, other.name});
          break;
        }
      }
    }
  }
  return result;
}

}  // namespace dawn::testing
