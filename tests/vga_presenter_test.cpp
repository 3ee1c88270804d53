/*
 * Checks that redrawing only changed cells gives the same result as drawing everything. Each test
 * feeds a TextScreen and a phase to a VgaPresenter and compares the cells it reports, its picture
 * or its window pixels with RasterizeVga and VgaScaler used directly. The presenter remembers its
 * last picture, so the order of the calls is part of each test. The last two tests cover the
 * timing: which frame a moment falls in, and when the visible phase next changes.
 */
#include "screen/vga_presenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/simulated_show.h"
#include "host/console_font.h"

namespace dawn {
namespace {

using std::chrono::nanoseconds;

const Cp437Font& Font() {
  // Loaded once and shared by all tests. If loading throws, the static stays uninitialized and the
  // next call tries again.
  static const Cp437Font font = [] {
    std::string error;
    const std::optional<Cp437Font> loaded = LoadConsoleFont(DefaultConsoleFontPaths(), error);
    if (!loaded) throw std::runtime_error(error);
    return *loaded;
  }();
  return font;
}

// The reference picture: a full rasterization that owes nothing to earlier draws.
std::vector<std::uint32_t> Rasterized(const TextScreen& screen, VgaPhase phase) {
  std::vector<std::uint32_t> pixels(kVgaPixelCount);
  RasterizeVga(screen, Font(), phase, VgaPixels(pixels.data(), kVgaPixelCount));
  return pixels;
}

// Blinking light red "AB" at row 3, columns 10-11; a blinking block at row 7,
// column 40; a blinking space at row 9 (no ink: a blink cannot be seen there).
TextScreen BlinkingScreen() {
  TextScreen screen;
  screen.SetColor(16 + 12, 1);
  // Locate counts rows and columns from 1, while CellRect holds column, row, width and height from
  // 0. Locate(3, 10) with two letters is therefore {9, 2, 2, 1}.
  screen.Locate(3, 10);
  screen.PrintText("AB");
  screen.Locate(7, 40);
  screen.PrintText("\xDB");
  screen.Locate(9, 5);
  screen.PrintText(" ");
  return screen;
}

constexpr VgaPhase kAllShown{true, true};

// Each case draws the screen, applies one change or phase, and expects only the differing cells,
// joined into one run where they adjoin in a row. The third draw expects nothing, which shows that
// the second one updated the remembered picture.
TEST(VgaPresenter, FindsExactlyTheCellsThatChangedAsEachRowsRuns) {
  struct Case {
    const char* name;
    std::function<void(TextScreen&)> change;
    VgaPhase phase;
    std::vector<CellRect> want;
  };
  const Case cases[] = {
      {"nothing", [](TextScreen&) {}, kAllShown, {}},
      {"the blink's off phase: the blinking cells with ink",
       [](TextScreen&) {},
       {.blink_shown = false, .cursor_shown = true},
       {{9, 2, 2, 1}, {39, 6, 1, 1}}},
      {"the cursor's off phase: nothing, the cursor being hidden",
       [](TextScreen&) {},
       {.blink_shown = true, .cursor_shown = false},
       {}},
      {"the cursor shown at row 25", [](TextScreen& s) { s.Locate(25, 1, 1); }, kAllShown,
       {{0, 24, 1, 1}}},
      {"text printed over three cells",
       [](TextScreen& s) {
         s.Locate(12, 78);
         s.PrintText("xyz");
       },
       kAllShown,
       {{77, 11, 3, 1}}},
      {"a colour change that leaves a space's pixels alike",
       [](TextScreen& s) {
         // A space shows only its background, so the new foreground changes no pixel. The
         // comparison must rest on pixels, not on the cell's attributes.
         s.SetColor(3, 0);
         s.Locate(20, 1);
         s.PrintText(" ");
       },
       kAllShown,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new presenter for each case, so that its first draw covers the whole screen whatever the
    // case before did.
    VgaPresenter presenter(Font());
    TextScreen screen = BlinkingScreen();
    const std::vector<CellRect> first = presenter.Draw(screen, kAllShown);
    EXPECT_EQ(first, (std::vector<CellRect>{{0, 0, 80, 25}})) << "all of it, the first time";
    c.change(screen);
    EXPECT_EQ(presenter.Draw(screen, c.phase), c.want);
    EXPECT_EQ(presenter.Draw(screen, c.phase), std::vector<CellRect>{}) << "drawn again alike";
  }
}

TEST(VgaPresenter, CursorPhaseChangesOnlyItsCellAndAMoveChangesBoth) {
  VgaPresenter presenter(Font());
  TextScreen screen = BlinkingScreen();
  screen.Locate(25, 1, 1);
  presenter.Draw(screen, kAllShown);
  EXPECT_EQ(presenter.Draw(screen, {.blink_shown = true, .cursor_shown = false}),
            (std::vector<CellRect>{{0, 24, 1, 1}}));
  // Both phases flip against the previous draw, so the blinking cells and the cursor's cell are
  // all reported, in row order.
  EXPECT_EQ(presenter.Draw(screen, {.blink_shown = false, .cursor_shown = true}),
            (std::vector<CellRect>{{9, 2, 2, 1}, {39, 6, 1, 1}, {0, 24, 1, 1}}));
  // The old cell must be restored and the new one drawn. They are separate runs because column 1
  // between them is unchanged.
  screen.Locate(25, 3);
  EXPECT_EQ(presenter.Draw(screen, {.blink_shown = false, .cursor_shown = true}),
            (std::vector<CellRect>{{0, 24, 1, 1}, {2, 24, 1, 1}}));
}

// Each of the show's pictures in turn, in every phase, drawn over the one
// before: the presenter's picture is the whole rasterization, and its window
// after only the changed cells are scaled is the whole picture scaled.
TEST(VgaPresenter, DrawnCellByCellEveryPictureIsTheRasterizersAndTheWindowTheWholeScaled) {
  const PresentedShow show = PresentShow();
  constexpr int kWidth = 1000;
  constexpr int kHeight = 700;
  const VgaScaler scaler(kWidth, kHeight);
  for (const VgaPixelOrder order : {VgaPixelOrder::kArgb, VgaPixelOrder::kRgbaBytes}) {
    SCOPED_TRACE(order == VgaPixelOrder::kArgb ? "ARGB" : "RGBA bytes");
    VgaPresenter presenter(Font(), order);
    presenter.SetWindowSize(kWidth, kHeight);
    int index = 0;
    for (const auto& picture : show.pictures) {
      TextScreen screen = picture.screen;
      // Shows the cursor without moving it; with a hidden cursor the cursor phases would make no
      // difference.
      screen.Locate(std::nullopt, std::nullopt, 1);
      for (const VgaPhase phase : {VgaPhase{true, true}, VgaPhase{false, false},
                                   VgaPhase{true, false}, VgaPhase{false, true}}) {
        SCOPED_TRACE(::testing::Message() << "picture " << index << " blink " << phase.blink_shown
                                          << " cursor " << phase.cursor_shown);
        presenter.Present(screen, phase);
        const std::vector<std::uint32_t> want = Rasterized(screen, phase);
        // The picture stays in the rasterizer's order even when the window uses RGBA bytes; only
        // the scaled pixels are converted.
        ASSERT_TRUE(std::equal(want.begin(), want.end(), presenter.picture().begin()));
        std::vector<std::uint32_t> scaled(static_cast<std::size_t>(kWidth * kHeight));
        scaler.Scale(want, {0, 0, kWidth, kHeight}, scaled.data(), kWidth);
        if (order == VgaPixelOrder::kRgbaBytes) {
          for (std::uint32_t& pixel : scaled) {
            // Swaps red and blue and leaves alpha and green in place: 0xFF112233 becomes
            // 0xFF332211, whose bytes in little-endian memory are red, green, blue, alpha.
            pixel = (pixel & 0xFF00FF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
          }
        }
        ASSERT_TRUE(std::equal(scaled.begin(), scaled.end(), presenter.window_pixels().begin()));
      }
      ++index;
    }
  }
}

TEST(VgaPresenter, UpdatesAreTheChangedCellsScaledAndTheWholeWindowAfterANewSize) {
  VgaPresenter presenter(Font());
  TextScreen screen = BlinkingScreen();
  EXPECT_TRUE(presenter.Present(screen, kAllShown).empty()) << "no window yet";
  presenter.SetWindowSize(1920, 1080);
  const std::span<const VgaUpdate> first = presenter.Present(screen, kAllShown);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].window, (WindowRect{0, 0, 1920, 1080})) << "the bars too";
  const std::span<const VgaUpdate> blink =
      presenter.Present(screen, {.blink_shown = false, .cursor_shown = true});
  const VgaScaler scaler(1920, 1080);
  ASSERT_EQ(blink.size(), 2u);
  // Cells are 9 by 16 pixels, so columns 9 to 10 of row 2 cover x from 81 to 99 and y from 32 to
  // 48, the ends excluded. AffectedBy turns that into the window area to refresh.
  EXPECT_EQ(blink[0], (VgaUpdate{{9, 2, 2, 1}, scaler.AffectedBy(81, 32, 99, 48)}));
  EXPECT_EQ(blink[1], (VgaUpdate{{39, 6, 1, 1}, scaler.AffectedBy(351, 96, 360, 112)}));
  presenter.SetWindowSize(1920, 1080);
  EXPECT_TRUE(presenter.Present(screen, {.blink_shown = false, .cursor_shown = true}).empty())
      << "the same size again is no new size";
  // A real change of size brings back the whole window although screen and phase are the same as
  // before.
  presenter.SetWindowSize(800, 600);
  const std::span<const VgaUpdate> resized =
      presenter.Present(screen, {.blink_shown = false, .cursor_shown = true});
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0].window, (WindowRect{0, 0, 800, 600}));
}

TEST(VgaPresenter, FrameCountsAndTheirFirstMomentsAgreeForYears) {
  for (const std::uint64_t frame :
       {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{8}, std::uint64_t{69}, std::uint64_t{70},
        std::uint64_t{71}, std::uint64_t{1'000'003}, std::uint64_t{70} * 86'400 * 365 * 3}) {
    SCOPED_TRACE(frame);
    const nanoseconds start = VgaFrameStart(frame);
    EXPECT_EQ(VgaFrameAt(start), frame);
    // One nanosecond earlier must still belong to the frame before, so VgaFrameStart has to be
    // exact to the nanosecond. Frame 0 is not in the list, as frame - 1 would wrap around.
    EXPECT_EQ(VgaFrameAt(start - nanoseconds(1)), frame - 1);
  }
  // 16 frames at 70 a second are 228,571,428.57 ns, rounded up; rounded down, the moment would
  // still lie in frame 15.
  EXPECT_EQ(VgaFrameStart(16), nanoseconds(228'571'429));
  // Times before the start count as frame 0.
  EXPECT_EQ(VgaFrameAt(nanoseconds(-5)), 0u);
}

// The cursor changes every 8 frames and the blink every 16, both starting shown. A phase that the
// screen cannot show is reported as shown and sets no next change, so a screen with neither has
// none at all.
TEST(VgaPresenter, VisiblePhaseAndItsNextChangeFollowWhatTheScreenShows) {
  TextScreen plain;
  plain.PrintText("steady");
  TextScreen blinking = BlinkingScreen();
  TextScreen cursor = plain;
  cursor.Locate(25, 1, 1);
  TextScreen both = blinking;
  both.Locate(25, 1, 1);
  const nanoseconds frame8 = VgaFrameStart(8);
  const nanoseconds frame16 = VgaFrameStart(16);
  const nanoseconds frame24 = VgaFrameStart(24);
  struct Case {
    const char* name;
    // Held by reference, so the screens declared above must outlive the table.
    const TextScreen& screen;
    nanoseconds at;
    VgaPhase want;
    std::optional<nanoseconds> next;
  };
  const Case cases[] = {
      {"nothing moves", plain, frame24, kAllShown, std::nullopt},
      {"blink, at 0", blinking, nanoseconds(0), kAllShown, frame16},
      {"blink, in the cursor's off phase", blinking, frame8, kAllShown, frame16},
      {"blink, its off phase begins", blinking, frame16, {false, true}, VgaFrameStart(32)},
      {"blink, just before", blinking, frame16 - nanoseconds(1), kAllShown, frame16},
      {"cursor, at 0", cursor, nanoseconds(0), kAllShown, frame8},
      {"cursor, its off phase", cursor, frame8, {true, false}, frame16},
      {"cursor, in the blink's off phase", cursor, frame16, kAllShown, frame24},
      {"both, off", both, frame24, {false, false}, VgaFrameStart(32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The next change is strictly later than the moment asked about: at frame 16 a blinking screen
    // is already off and next changes at frame 32.
    EXPECT_EQ(VisibleVgaPhase(c.screen, c.at), c.want);
    EXPECT_EQ(NextVgaPhaseChange(c.screen, c.at), c.next);
  }
}

}  // namespace
}  // namespace dawn
