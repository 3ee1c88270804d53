#include "screen/vga_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace dawn {
namespace {

using Pixels = std::vector<std::uint32_t>;

Pixels ScaleAll(const VgaScaler& scaler, const Pixels& picture) {
  Pixels out(static_cast<std::size_t>(scaler.window_width() * scaler.window_height()), 0x12345678u);
  scaler.Scale(picture, {0, 0, scaler.window_width(), scaler.window_height()}, out.data(),
               scaler.window_width());
  return out;
}

const std::pair<int, int> kWindowSizes[] = {{720, 540},   {1440, 1080}, {1920, 1080},
                                            {1000, 1000}, {640, 480},   {2160, 1620}};

TEST(VgaScaler, FillsThePictureAreaAndLeavesTheBarsBlack) {
  const Pixels picture(kVgaPixelCount, 0xFF00AAAAu);
  for (const auto& [width, height] : kWindowSizes) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    const VgaScaler scaler(width, height);
    const VgaViewport& viewport = scaler.viewport();
    const Pixels out = ScaleAll(scaler, picture);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= viewport.x && x < viewport.x + viewport.width && y >= viewport.y &&
                            y < viewport.y + viewport.height;
        ASSERT_EQ(out[static_cast<std::size_t>(y * width + x)], inside ? 0xFF00AAAAu : 0xFF000000u)
            << x << "," << y;
      }
    }
  }
}

TEST(VgaScaler, BlendsOnlyNeighboursSoOneColourAllAroundStaysExact) {
  // Vertical stripes two pixels wide: every window pixel is one of the two
  // colours or between them, never anything else, and a stripe's middle column
  // keeps its colour at whole multiples (1440 wide: 2x).
  Pixels picture(kVgaPixelCount);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      picture[static_cast<std::size_t>(y * 720 + x)] = (x / 2) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
    }
  }
  const VgaScaler scaler(1440, 1080);
  ASSERT_EQ(scaler.viewport().multiple_x, 2);
  const Pixels out = ScaleAll(scaler, picture);
  for (int x = 0; x < 1440; ++x) {
    const std::uint32_t pixel = out[static_cast<std::size_t>(500 * 1440 + x)];
    const std::uint32_t grey = pixel & 0xFFu;
    EXPECT_EQ(pixel, 0xFF000000u | grey << 16 | grey << 8 | grey) << x;
    // Horizontally the picture fills 1440 at exactly 2x: no blending at all.
    EXPECT_EQ(pixel, (x / 4) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu) << x;
  }
}

// A screen of light shade (the font's 0x22 and 0x88 rows, the ninth column
// blank) in two palette colours shows only those two, their mean and one
// quarter mix at any size: no smear of greys where the picture is shrunk the
// fraction left over after the whole multiple.
TEST(VgaScaler, ALightShadeBandShowsAtMostFourColoursAtAnySize) {
  constexpr std::uint32_t kBlue = 0xFF0000AAu;
  constexpr std::uint32_t kLightBlue = 0xFF5555FFu;
  Pixels picture(kVgaPixelCount);
  for (int y = 0; y < 400; ++y) {
    const int bits = y % 2 == 0 ? 0x22 : 0x88;
    for (int x = 0; x < 720; ++x) {
      const int column = x % 9;
      const bool lit = column < 8 && (bits & (0x80 >> column)) != 0;
      picture[static_cast<std::size_t>(y * 720 + x)] = lit ? kLightBlue : kBlue;
    }
  }
  const std::pair<int, int> sizes[] = {{1280, 1024}, {1440, 1080}, {1920, 1080}, {1024, 768},
                                       {720, 540},   {1366, 768},  {2560, 1440}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    const VgaScaler scaler(width, height);
    const VgaViewport& viewport = scaler.viewport();
    const Pixels out = ScaleAll(scaler, picture);
    std::set<std::uint32_t> colours;
    for (int y = viewport.y; y < viewport.y + viewport.height; ++y) {
      for (int x = viewport.x; x < viewport.x + viewport.width; ++x) {
        colours.insert(out[static_cast<std::size_t>(y * width + x)]);
      }
    }
    EXPECT_LE(colours.size(), 4u);
    EXPECT_TRUE(colours.count(kBlue) && colours.count(kLightBlue));
  }
}

// Black left of picture column 360, white from it: across the edge only the
// window pixel whose centre is within a quarter of an enlarged pixel of it
// blends (half and half); every other pixel has the colour on its centre's
// side, at sizes that put the edge at many fractions of a pixel.
TEST(VgaScaler, AnEdgeBlendsOnlyThePixelWhoseCentreIsNearItAndEveryOtherKeepsItsSide) {
  Pixels picture(kVgaPixelCount);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] = i % 720 < 360 ? 0xFF000000u : 0xFFFFFFFFu;
  }
  for (int width = 640; width <= 1500; width += 43) {
    SCOPED_TRACE(width);
    const VgaScaler scaler(width, width * 3 / 4);
    const VgaViewport& viewport = scaler.viewport();
    const Pixels out = ScaleAll(scaler, picture);
    const std::uint32_t* row = &out[static_cast<std::size_t>(viewport.y + viewport.height / 2) *
                                    static_cast<std::size_t>(width)];
    for (int x = viewport.x; x < viewport.x + viewport.width; ++x) {
      // The centre's distance from the edge, in enlarged pixels.
      const double from_edge =
          ((x - viewport.x + 0.5) * kVgaWidthPx / viewport.width - 360) * viewport.multiple_x;
      if (std::abs(std::abs(from_edge) - 0.25) < 1e-9) continue;
      const std::uint32_t want = std::abs(from_edge) < 0.25 ? 0xFF7F7F7Fu
                                 : from_edge < 0      ? 0xFF000000u
                                                      : 0xFFFFFFFFu;
      EXPECT_EQ(row[x], want) << "window x " << x << ", " << from_edge << " from the edge";
    }
  }
}

TEST(VgaScaler, AChangeReachesOnlyTheWindowPixelsItSaysItAffects) {
  std::mt19937 random(7);
  for (const auto& [width, height] : kWindowSizes) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    const VgaScaler scaler(width, height);
    Pixels before(kVgaPixelCount);
    for (auto& pixel : before) pixel = 0xFF000000u | (random() & 0xFFFFFFu);
    const Pixels shown = ScaleAll(scaler, before);
    for (int trial = 0; trial < 5; ++trial) {
      const int x0 = static_cast<int>(random() % 700);
      const int y0 = static_cast<int>(random() % 390);
      const int x1 = x0 + 1 + static_cast<int>(random() % 20);
      const int y1 = y0 + 1 + static_cast<int>(random() % 10);
      Pixels after = before;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) after[static_cast<std::size_t>(y * 720 + x)] ^= 0x00FFFFFFu;
      }
      const WindowRect rect = scaler.AffectedBy(x0, y0, x1, y1);
      ASSERT_FALSE(rect.empty());
      const Pixels full = ScaleAll(scaler, after);
      // Scaling only the rectangle over the old window gives the whole new one.
      Pixels partial = shown;
      scaler.Scale(after, rect, partial.data(), width);
      ASSERT_EQ(partial, full) << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
  }
}

}  // namespace
}  // namespace dawn
