// Labels: threaded (its cases start threads: the ThreadSanitizer tree runs them)
// The window on SDL's dummy video driver (no display needed): what SDL
// holds for the window, read back, against a rendering made here pixel by
// pixel from the font's bits and the palette.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/simulated_show.h"
#include "app/window_show.h"
#include "host/console_font.h"
#include "host/vga_window.h"
#include "testing/window_samples.h"

namespace dawn {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The VGA palette from its rule: blue, green and red bits of 0xAA, intensity
// adds 0x55 to all three; colour 6 has half its green (brown).
std::uint32_t ReferenceColour(int vga) {
  const int intensity = (vga & 8) != 0 ? 0x55 : 0;
  const int red = ((vga & 4) != 0 ? 0xAA : 0) + intensity;
  int green = ((vga & 2) != 0 ? 0xAA : 0) + intensity;
  const int blue = ((vga & 1) != 0 ? 0xAA : 0) + intensity;
  if (vga == 6) green = 0x55;
  return 0xFF000000u | static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
}

std::vector<std::uint32_t> ReferencePicture(const TextScreen& screen, const Cp437Font& font,
                                            VgaPhase phase) {
  std::vector<std::uint32_t> out(720 * 400);
  const CursorPosition cursor = screen.DisplayedCursor();
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const int row = y / 16 + 1;
      const int column = x / 9 + 1;
      const int line = y % 16;
      const int dot = x % 9;
      const Cell& cell = screen.At(row, column);
      const std::uint8_t bits = font.rows[cell.glyph][line];
      bool lit = dot < 8 ? ((bits >> (7 - dot)) & 1) != 0
                         : cell.glyph >= 0xC0 && cell.glyph <= 0xDF && (bits & 1) != 0;
      if ((cell.attribute & 0x80) != 0 && !phase.blink_shown) lit = false;
      const bool in_cursor = screen.cursor_visible() && phase.cursor_shown &&
                             screen.cursor_start() <= screen.cursor_stop() && cursor.row == row &&
                             cursor.column == column && line >= 2 * screen.cursor_start() &&
                             line <= 2 * screen.cursor_stop() + 1;
      out[static_cast<std::size_t>(y * 720 + x)] =
          ReferenceColour(lit || in_cursor ? cell.attribute & 0x0F : (cell.attribute >> 4) & 7);
    }
  }
  return out;
}

// The window's pixels where the picture is one colour all around (so the
// scaling cannot blend it) against the reference; "" when all agree.
std::string WindowDifference(const VgaWindow::Shown& shown, const TextScreen& screen,
                             const std::vector<std::uint32_t>& reference) {
  const std::vector<testing::WindowSample> samples =
      testing::WindowSamples(screen, reference, shown.width, shown.height);
  if (samples.size() < 1000) return "only " + std::to_string(samples.size()) + " samples";
  for (const testing::WindowSample& sample : samples) {
    const std::uint32_t got =
        shown.pixels[static_cast<std::size_t>(sample.y * shown.width + sample.x)];
    if (got != sample.colour) {
      char text[160];
      std::snprintf(text, sizeof text, "window x %d y %d (picture x %d y %d): %08X, want %08X",
                    sample.x, sample.y, sample.picture_x, sample.picture_y, got, sample.colour);
      return text;
    }
  }
  return "";
}

// Where two pictures first differ, for a readable failure.
std::string FirstDifference(const std::vector<std::uint32_t>& got,
                            const std::vector<std::uint32_t>& want) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      char text[128];
      std::snprintf(text, sizeof text, "pixel %zu: %08X, want %08X", i, got[i], want[i]);
      return text;
    }
  }
  return "";
}

class WindowOnDummyVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    const auto loaded = LoadConsoleFont(DefaultConsoleFontPaths(), error);
    ASSERT_TRUE(loaded) << error;
    font_ = *loaded;
  }
  void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }

  Cp437Font font_;
};

TEST_F(WindowOnDummyVideo, EveryPresentedPictureOfTheShowIsTheFontsBitsInThePalette) {
  std::string error;
  const auto window = VgaWindow::Open(font_, error);
  ASSERT_TRUE(window) << error;
  const PresentedShow show = PresentShow();
  ASSERT_GT(show.pictures.size(), 10u);
  TextScreen finale = show.pictures.back().screen;
  finale.Locate(std::nullopt, std::nullopt, 1);  // as the window keeps it after the end
  std::vector<TextScreen> screens;
  for (const auto& picture : show.pictures) screens.push_back(picture.screen);
  screens.push_back(finale);
  int index = 0;
  for (const TextScreen& screen : screens) {
    for (const VgaPhase phase : {VgaPhase{true, true}, VgaPhase{false, false},
                                 VgaPhase{true, false}, VgaPhase{false, true}}) {
      SCOPED_TRACE(::testing::Message() << "picture " << index << " blink " << phase.blink_shown
                                        << " cursor " << phase.cursor_shown);
      window->Draw(screen, phase);
      const VgaWindow::Shown drawn = window->ReadWindow();
      ASSERT_EQ(WindowDifference(drawn, screen, ReferencePicture(screen, font_, phase)), "");
      // Only the changed cells were sent; the window must hold what a whole
      // redraw gives.
      window->Redraw();
      ASSERT_EQ(FirstDifference(drawn.pixels, window->ReadWindow().pixels), "");
    }
    ++index;
  }
}

TEST_F(WindowOnDummyVideo, BlinkingTextAndTheCursorChangeWithTheirPhases) {
  std::string error;
  const auto window = VgaWindow::Open(font_, error);
  ASSERT_TRUE(window) << error;
  TextScreen screen;
  screen.SetColor(16 + 14, 1);
  screen.PrintText("\xDB\xDB");  // blinking full blocks, yellow on blue
  screen.Locate(25, 1, 1, 6, 7);
  window->Draw(screen, {.blink_shown = true, .cursor_shown = true});
  const VgaWindow::Shown on = window->ReadWindow();
  const std::uint64_t sent_before = window->pixels_sent();
  window->Draw(screen, {.blink_shown = false, .cursor_shown = false});
  const VgaWindow::Shown off = window->ReadWindow();
  // Three cells changed: only their window pixels (and a pixel of blend
  // around them) are sent.
  const VgaViewport viewport = FitVgaPicture(on.width, on.height);
  const double cell_px = (viewport.width / 80.0 + 2) * (viewport.height / 25.0 + 2);
  EXPECT_LE(window->pixels_sent() - sent_before, static_cast<std::uint64_t>(3 * cell_px));
  // The centre of picture pixel (x, y) in the window.
  const auto pixel = [&](const VgaWindow::Shown& shown, int x, int y) {
    const int wx = viewport.x + (2 * x + 1) * viewport.width / (2 * kVgaWidthPx);
    const int wy = viewport.y + (2 * y + 1) * viewport.height / (2 * kVgaHeightPx);
    return shown.pixels[static_cast<std::size_t>(wy * shown.width + wx)];
  };
  EXPECT_EQ(pixel(on, 3, 5), 0xFFFFFF55u);
  EXPECT_EQ(pixel(off, 3, 5), 0xFF0000AAu) << "the block hides: its background shows";
  // The underline cursor at row 25: scan lines 12-15 of the cell, in light grey.
  for (int line = 0; line < 16; ++line) {
    SCOPED_TRACE(line);
    if (line == 11 || line == 12) continue;  // the cursor's edge blends
    EXPECT_EQ(pixel(on, 4, 384 + line), line >= 12 ? 0xFFAAAAAAu : 0xFF000000u);
    EXPECT_EQ(pixel(off, 4, 384 + line), 0xFF000000u);
  }
}

TEST_F(WindowOnDummyVideo, NoFontMeansOneLineNamingThePackageAndNoWindow) {
  std::vector<std::string> lines;
  WindowShowOptions options;
  options.font_paths = {"/nonexistent/default8x16.psf.gz"};
  options.report_error = [&](const std::string& line) { lines.push_back(line); };
  options.run_show = [](TextScreen&, MusicServices&) { ADD_FAILURE() << "the show ran"; };
  EXPECT_EQ(RunWindowShow(options), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("console-data"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "no window was opened";
}

void PressKeyInWindow() {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = SDLK_SPACE;
  event.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&event);
}

// A short show on the real window loop: its pictures are drawn as it presents
// them, blink on their own, a key in the window ends its pause, and after the
// end the finale stays up with the cursor until a key.
TEST_F(WindowOnDummyVideo, RunsAShowOnItsOwnThreadWithKeysFromTheWindow) {
  struct Drawn {
    TextScreen screen;
    VgaPhase phase;
    std::uint64_t frame = 0;
    bool matches = false;
  };
  std::vector<Drawn> drawn;
  SteadyClock::duration pause_took{};
  std::thread presser;
  // Set on the main thread once the finale has been drawn with its cursor
  // on and off; the key that closes the window waits for it.
  std::atomic<bool> finale_blinked{false};
  // Blink changes drawn so far, counted on the window's thread.
  std::atomic<int> blinks_drawn{0};
  bool finale_cursor_on = false;
  bool finale_cursor_off = false;
  WindowShowOptions options;
  options.mute = true;
  options.after_draw = [&](VgaWindow& window, const TextScreen& screen, VgaPhase phase,
                           std::uint64_t frame) {
    if (!drawn.empty() && drawn.back().phase.blink_shown != phase.blink_shown) ++blinks_drawn;
    drawn.push_back(
        {screen, phase, frame,
         WindowDifference(window.ReadWindow(), screen, ReferencePicture(screen, font_, phase))
             .empty()});
    if (screen.cursor_visible()) {
      (VgaPhaseAtFrame(frame).cursor_shown ? finale_cursor_on : finale_cursor_off) = true;
      if (finale_cursor_on && finale_cursor_off) finale_blinked = true;
    }
  };
  options.run_show = [&](TextScreen& screen, MusicServices& music) {
    screen.SetColor(16 + 12, 0);
    screen.PrintText("blinking");
    // A pause over blinking text until the window has drawn the three blink
    // changes asked below (blink phases last 16/70 s: about a second), for
    // as long as a loaded machine slows the window's drawing, within 20 s.
    for (int second = 0; second < 20 && blinks_drawn < 3; ++second) music.SleepSeconds(1);
    screen.SetColor(7, 0);
    screen.PrintText(" steady");
    presser = std::thread([] {
      std::this_thread::sleep_for(milliseconds(300));
      PressKeyInWindow();
    });
    const auto start = SteadyClock::now();
    music.SleepSeconds(30);
    pause_took = SteadyClock::now() - start;
    screen.Locate(25, 1);
    music.EndProgram();
    // The finale is up; a key closes it, once its cursor has blinked.
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    while (!finale_blinked && SteadyClock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    PressKeyInWindow();
  };
  EXPECT_EQ(RunWindowShow(options), 0);
  presser.join();

  EXPECT_LT(pause_took, std::chrono::seconds(5)) << "the key in the window ended the pause";
  ASSERT_FALSE(drawn.empty());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(drawn[i].matches);
    if (i > 0) {
      EXPECT_FALSE(SameScreen(drawn[i].screen, drawn[i - 1].screen) &&
                   drawn[i].phase == drawn[i - 1].phase)
          << "drawn again with nothing changed";
    }
  }
  // The pause over blinking text.
  const int blink_changes = blinks_drawn;
  std::printf("blink phase changes drawn: %d (at least 3)\n", blink_changes);
  EXPECT_GE(blink_changes, 3);
  const Drawn& last = drawn.back();
  EXPECT_TRUE(last.screen.cursor_visible()) << "the finale shows the cursor";
  EXPECT_EQ(last.screen.DisplayedCursor(), (CursorPosition{25, 1}));
  EXPECT_EQ(last.screen.cursor_start(), 6);
  EXPECT_EQ(last.screen.cursor_stop(), 7);
  // Each picture in the phase of the frame it was drawn at, as far as it shows.
  for (const Drawn& d : drawn) {
    const VgaPhase at_frame = VgaPhaseAtFrame(d.frame);
    if (HasBlinkingCells(d.screen)) {
      EXPECT_EQ(d.phase.blink_shown, at_frame.blink_shown);
    }
    if (ShowsCursor(d.screen)) {
      EXPECT_EQ(d.phase.cursor_shown, at_frame.cursor_shown);
    }
  }
  EXPECT_TRUE(finale_blinked) << "the finale's cursor blinks";
}

// The show presents its screen before every wait, changed or not: the window
// draws only what changes it. A picture handed again as it is, or with the
// hidden cursor moved, is not drawn again; the cursor's shape is, once it
// shows.
TEST_F(WindowOnDummyVideo, APictureHandedAgainUnchangedIsNotDrawnAgain) {
  struct Drawn {
    TextScreen screen;
    VgaPhase phase;
  };
  std::vector<Drawn> drawn;
  std::thread presser;
  std::atomic<bool> closed{false};
  std::atomic<int> draws{0};
  WindowShowOptions options;
  options.mute = true;
  options.after_draw = [&](VgaWindow&, const TextScreen& screen, VgaPhase phase, std::uint64_t) {
    drawn.push_back({screen, phase});
    ++draws;
  };
  options.run_show = [&](TextScreen& screen, MusicServices& music) {
    // A rest of an eighth of a second: the screen is presented before it.
    const auto rest = [&] { music.PlayMusic("MFT120L16N0"); };
    screen.PrintText("steady");
    rest();
    // Handed again only once the window has drawn it, however slow it is.
    const auto give_up = SteadyClock::now() + std::chrono::seconds(10);
    while (draws == 0 && SteadyClock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    rest();
    screen.Locate(10, 10);
    rest();
    screen.Locate(std::nullopt, std::nullopt, 1, 6, 7);
    rest();
    screen.Locate(std::nullopt, std::nullopt, 1, 0, 7);
    rest();
    music.EndProgram();
    // The finale stays up until a key once the window has taken the end.
    presser = std::thread([&] {
      while (!closed) {
        PressKeyInWindow();
        std::this_thread::sleep_for(milliseconds(20));
      }
    });
  };
  EXPECT_EQ(RunWindowShow(options), 0);
  closed = true;
  presser.join();
  // Nothing blinks before the cursor shows: one drawing of the text.
  const auto cursor_shown = std::find_if(drawn.begin(), drawn.end(),
                                         [](const Drawn& d) { return d.screen.cursor_visible(); });
  EXPECT_EQ(cursor_shown - drawn.begin(), 1) << "the text handed three times";
  ASSERT_NE(cursor_shown, drawn.end());
  EXPECT_EQ(cursor_shown->screen.cursor_start(), 6);
  EXPECT_TRUE(std::any_of(cursor_shown, drawn.end(), [](const Drawn& d) {
    return d.screen.cursor_start() == 0;
  })) << "the cursor's new shape drawn";
  // Once it shows, the cursor blinks: each drawing still changes something.
  for (std::size_t i = 1; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    const Drawn& a = drawn[i - 1];
    const Drawn& b = drawn[i];
    EXPECT_FALSE(SameScreen(a.screen, b.screen) && a.phase == b.phase &&
                 a.screen.cursor_start() == b.screen.cursor_start());
  }
}

}  // namespace
}  // namespace dawn
