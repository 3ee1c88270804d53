// The built program with --window on a real X server: a private Xvfb started
// here and stopped by pid, keys typed with xdotool, the window read back with
// XGetImage. The terminal it runs in must stay untouched throughout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/show_sequence.h"
#include "app/simulated_show.h"
#include "host/console_font.h"
#include "screen/vga_raster.h"
#include "testing/child_process.h"
#include "testing/pty_session.h"
#include "testing/window_samples.h"
#include "testing/x_server.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kTitle = "Dawn Over Ridgeway";
// How long a wait for a picture late in the show may last before the test gives up. It is a
// ceiling, not the length of the show: a wait returns as soon as the picture matches.
constexpr auto kShowTimeout = 150s;

// The pictures the window must show at the moments the test checks.
struct KeyPictures {
  TextScreen opening;
  TextScreen before_last_pause;  // presented as the three-second pause begins
  TextScreen finale_first_stage;
  TextScreen finale;                       // as the window keeps it: the cursor shown
  double pause_after_picture_seconds = 0;  // from before_last_pause shown to the pause's start
};

// Works the expected pictures out from the show's own code in two passes. Replaying the cues finds
// the screen that stands when a three-second sleep begins; the presented show then supplies the
// timed pictures, which are searched for that same screen to find the one after it and the ticks
// between.
KeyPictures TheKeyPictures() {
  KeyPictures out;
  TextScreen screen;
  SimulatedShow music;
  for (const Cue& cue : ShowSequence) {
    if (std::holds_alternative<EndProgramCue>(cue)) break;
    const auto* sleep = std::get_if<SleepSecondsCue>(&cue);
    // Copied before the cue runs, so it is the screen the pause leaves standing. Each later
    // three-second sleep overwrites it, so the last one in the sequence remains.
    if (sleep != nullptr && sleep->seconds == 3) out.before_last_pause = screen;
    RunCue(cue, screen, music);
  }
  // The finale's stages are drawn between the pauses of its scene.
  const PresentedShow show = PresentShow();
  out.opening = show.pictures.front().screen;
  // Stops one short of the end because a match reads the picture at i + 1. The loop does not break
  // on a match, so if the same screen is presented more than once the last occurrence decides both
  // fields.
  for (std::size_t i = 0; i + 1 < show.pictures.size(); ++i) {
    if (SameScreen(show.pictures[i].screen, out.before_last_pause)) {
      out.finale_first_stage = show.pictures[i + 1].screen;
      // The pause begins once the last music string has been queued.
      out.pause_after_picture_seconds =
          TicksToSeconds(show.timeline.request_return_ticks.back() - show.pictures[i].due_tick);
    }
  }
  out.finale = show.pictures.back().screen;
  // Row and column are left as they are; just the cursor is switched on, since the samples must
  // match a window that shows it.
  out.finale.Locate(std::nullopt, std::nullopt, 1);
  return out;
}

// Loaded on first use and shared by the tests of this process. If no font loads, the failure is
// recorded in the test that asked first, and a default font is returned so that callers still get
// a valid reference.
const Cp437Font& Font() {
  static const Cp437Font font = [] {
    std::string error;
    auto loaded = LoadConsoleFont(DefaultConsoleFontPaths(), error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded.value_or(Cp437Font{});
  }();
  return font;
}

// Draws the screen at VGA size with the program's own rasterizer, then picks the points to compare
// for a window of the given size. The samples hold window coordinates, so they are good for that
// size alone.
std::vector<WindowSample> SamplesOf(const TextScreen& screen, int window_width, int window_height) {
  std::vector<std::uint32_t> picture(kVgaPixelCount);
  RasterizeVga(screen, Font(), {}, VgaPixels(picture.data(), kVgaPixelCount));
  return WindowSamples(screen, picture, window_width, window_height);
}

// Compares the three low bytes one by one and ignores the top one. Each may differ by up to 4:
// 0xFFFFFF55 is near 0x00FBFF59 (differences 4, 0 and 4), but a low byte of 0x5A would be 5 away
// and fail.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (da > 4 || da < -4) return false;
  }
  return true;
}

// How many samples the captured window gets wrong.
std::size_t Mismatches(const XImagePixels& image, const std::vector<WindowSample>& samples) {
  std::size_t wrong = 0;
  for (const WindowSample& sample : samples) {
    if (!Near(image.At(sample.x, sample.y), sample.colour)) ++wrong;
  }
  return wrong;
}

class WindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.started()) << "Xvfb did not start";
    client_ = std::make_unique<XClient>(server_.display());
    ASSERT_TRUE(client_->connected());
  }

  PtyProgram Program(std::vector<std::string> arguments = {"--window"}) const {
    PtyProgram program;
    program.path = DAWN_PROGRAM_PATH;
    program.arguments = std::move(arguments);
    program.environment = {{"DISPLAY", server_.display()},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"TERM", "xterm-256color"}};
    return program;
  }

  // Waits until the window shows `screen`; the time it was first seen.
  std::optional<SteadyClock::time_point> WaitForPicture(unsigned long window,
                                                        const TextScreen& screen,
                                                        std::chrono::milliseconds timeout) {
    // Polls until every sample agrees or the time is up. On success last_image_ keeps the matching
    // capture, which the tests then save or measure; a timeout leaves it as it was.
    const auto give_up = SteadyClock::now() + timeout;
    std::vector<WindowSample> samples;
    int samples_width = 0;
    int samples_height = 0;
    while (SteadyClock::now() < give_up) {
      // Taken before the capture, so the time spent fetching and comparing the image is not added
      // to the moment returned.
      const auto before = SteadyClock::now();
      const bool captured = client_->CaptureInto(window, capture_);
      // Samples are rebuilt when the window's size changes, not on each poll, because rasterizing
      // is the costly part. The sizes start at 0, so the first real capture builds them.
      if (captured && (capture_.width != samples_width || capture_.height != samples_height)) {
        samples = SamplesOf(screen, capture_.width, capture_.height);
        samples_width = capture_.width;
        samples_height = capture_.height;
      }
      if (captured && Mismatches(capture_, samples) == 0) {
        last_image_ = capture_;
        return before;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  // Focus and key go in one xdotool call: --sync waits until the window has the focus, so the key
  // cannot be sent ahead of it. It returns void because gtest's ASSERT macros need that.
  void TypeKey(unsigned long window) {
    ChildOptions key;
    key.argv = {"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "space"};
    key.search = PathSearch::kYes;
    key.environment = {{"DISPLAY", server_.display()}};
    const auto typed = RunToEnd(key, 10s);
    ASSERT_TRUE(typed && typed->status.exited && typed->status.exit_code == 0)
        << "xdotool windowfocus --sync " << window << " key space on " << server_.display();
  }

  // Declared before client_, so it is destroyed after it: the client's connection is gone before
  // its server stops.
  XvfbServer server_{1600, 1200};
  std::unique_ptr<XClient> client_;
  XImagePixels capture_;
  XImagePixels last_image_;
};

TEST_F(WindowOnXvfb, ShowsTheVgaPictureKeysEndThePauseAndTheFinaleStaysUntilAKey) {
  // Computed before the program starts, so this work does not use up the time the opening is on
  // the screen.
  const KeyPictures pictures = TheKeyPictures();
  PtySession session(Program());
  const auto window = client_->WaitForWindow(kTitle, 10s);
  ASSERT_TRUE(window) << "no window";

  ASSERT_TRUE(WaitForPicture(*window, pictures.opening, 10s)) << "no opening picture";
  WritePng(std::string(DAWN_SCREENSHOT_DIR) + "/window-opening.png", last_image_);
  // The right VGA colours at the middle of cells: the yellow sun's and the
  // dark grey windows' full blocks, the black of the blanks.
  const VgaViewport viewport = FitVgaPicture(last_image_.width, last_image_.height);
  // Maps the middle of a 9 by 16 cell, counted from 1, into the scaled picture. Row 2, column 3 is
  // VGA pixel (22, 24); in a viewport 1440 by 800 that lands at (44, 48) from its corner.
  // Multiplying before dividing keeps the integer scale from being cut to a whole number.
  const auto centre_of = [&](int row, int column) {
    return last_image_.At(viewport.x + ((column - 1) * 9 + 4) * viewport.width / 720,
                          viewport.y + ((row - 1) * 16 + 8) * viewport.height / 400);
  };
  const std::uint32_t kVgaYellow = 0xFFFFFF55u;
  const std::uint32_t kVgaBlack = 0xFF000000u;
  const std::uint32_t kVgaDarkGrey = 0xFF555555u;
  int blocks = 0;
  int windows = 0;
  int blanks = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell& cell = pictures.opening.At(row, column);
      // A blinking cell's colour depends on when the capture was taken, so it has no fixed value
      // to expect.
      if (Blinks(cell.attribute)) continue;
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
      if (cell.glyph == 0xDB && Foreground(cell.attribute) == 14) {
        ++blocks;
        EXPECT_TRUE(Near(centre_of(row, column), kVgaYellow)) << std::hex << centre_of(row, column);
      } else if (cell.glyph == 0xDB && Foreground(cell.attribute) == 8) {
        ++windows;
        EXPECT_TRUE(Near(centre_of(row, column), kVgaDarkGrey))
            << std::hex << centre_of(row, column);
      } else if (cell.glyph == 0x20) {
        ++blanks;
        // Checks the expected picture rather than the window: a blank shows nothing but its
        // background, so black is right only if that is 0.
        EXPECT_EQ(Background(cell.attribute), 0);
        EXPECT_TRUE(Near(centre_of(row, column), kVgaBlack)) << std::hex << centre_of(row, column);
      }
    }
  }
  // Without these counts a picture holding none of these cells would pass with nothing compared.
  EXPECT_GT(blocks, 0);
  EXPECT_GT(windows, 0);
  EXPECT_GT(blanks, 0);

  // The three-second pause, ended by a key in the window a second into it:
  // left alone, it would go on for two more.
  const auto picture_seen = WaitForPicture(*window, pictures.before_last_pause, kShowTimeout);
  ASSERT_TRUE(picture_seen) << "never reached the last pause";
  std::this_thread::sleep_until(
      *picture_seen + std::chrono::duration_cast<SteadyClock::duration>(
                          std::chrono::duration<double>(pictures.pause_after_picture_seconds + 1)));
  // Read before xdotool starts, so its running time is part of the measured wait.
  const auto key_at = SteadyClock::now();
  TypeKey(*window);
  const auto stage_seen = WaitForPicture(*window, pictures.finale_first_stage, 10s);
  ASSERT_TRUE(stage_seen);
  const double waited = std::chrono::duration<double>(*stage_seen - key_at).count();
  std::printf("the finale began %.3f s after the key\n", waited);
  // About two seconds of the pause remain when the key is typed, so an ignored key would give a
  // wait well over 1.2 s; the limit leaves room for xdotool and the polling.
  EXPECT_LT(waited, 1.2) << "the key did not end the three-second pause";

  // The finale stays, with the cursor, until a key.
  ASSERT_TRUE(WaitForPicture(*window, pictures.finale, 30s)) << "no finale";
  // Long enough for a program that ends by itself after the finale to be caught by the checks
  // below.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(session.running()) << "the program ended without a key";
  ASSERT_TRUE(client_->FindWindow(kTitle)) << "the window went away";
  ASSERT_TRUE(WaitForPicture(*window, pictures.finale, 2s)) << "the finale went away";
  WritePng(std::string(DAWN_SCREENSHOT_DIR) + "/window-finale.png", last_image_);
  TypeKey(*window);
  const auto status = session.WaitForExit(10s);
  ASSERT_TRUE(status) << "a key did not end the program";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 0);
  EXPECT_EQ(session.Output(), "") << "the window's show writes nothing to the terminal";
}

// --loop in the window: after the finale has stood its pause the opening
// comes back, and then the first key ends the program.
TEST_F(WindowOnXvfb, InALoopTheOpeningComesBackAfterTheFinaleAndTheFirstKeyEndsIt) {
  const KeyPictures pictures = TheKeyPictures();
  PtySession session(Program({"--window", "--loop"}));
  const auto window = client_->WaitForWindow(kTitle, 10s);
  ASSERT_TRUE(window) << "no window";
  ASSERT_TRUE(WaitForPicture(*window, pictures.opening, 10s)) << "no opening picture";
  const auto finale = WaitForPicture(*window, pictures.finale, kShowTimeout);
  ASSERT_TRUE(finale) << "no finale";
  const auto again = WaitForPicture(*window, pictures.opening, 15s);
  ASSERT_TRUE(again) << "the opening did not come back";
  // Both moments come from the same polling, so its delay largely cancels out of the difference.
  const double stood = std::chrono::duration<double>(*again - *finale).count();
  std::printf("the finale stood %.3f s\n", stood);
  EXPECT_GT(stood, 4.5);
  EXPECT_LT(stood, 6.0);
  // Shows that the return of the opening did not end the program, so the exit below follows the
  // key.
  EXPECT_TRUE(session.running());
  TypeKey(*window);
  const auto status = session.WaitForExit(5s);
  ASSERT_TRUE(status) << "the key did not end the program";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 0);
  EXPECT_EQ(session.Output(), "") << "the window's show writes nothing to the terminal";
}

TEST_F(WindowOnXvfb, ClosingTheWindowDuringTheShowEndsItLikeCtrlC) {
  const KeyPictures pictures = TheKeyPictures();
  PtySession session(Program());
  const auto window = client_->WaitForWindow(kTitle, 10s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(WaitForPicture(*window, pictures.opening, 10s));
  std::this_thread::sleep_for(500ms);
  client_->RequestClose(*window);
  const auto status = session.WaitForExit(5s);
  ASSERT_TRUE(status) << "still running after the close";
  EXPECT_TRUE(status->exited);
  // 130 is the shell's code for an end by SIGINT, 128 + 2. The check above it requires a normal
  // exit with that code, not a death by signal.
  EXPECT_EQ(status->exit_code, 130);
  EXPECT_EQ(session.Output(), "");
}

TEST(WindowWithoutDisplay, SaysWhyInOneLineAndExits1) {
  PtyProgram program;
  program.path = DAWN_PROGRAM_PATH;
  program.arguments = {"--window"};
  // With both display variables removed there is no server to reach, even when the tests run on a
  // desktop; the fixture and its Xvfb are therefore not used here.
  program.environment = {{"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"SDL_VIDEODRIVER", std::nullopt},
                         {"TERM", "xterm-256color"}};
  PtySession session(program);
  const auto status = session.WaitForExit(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 1);
  const std::string output = session.Output();
  // The whole output is compared, so an extra line would fail too. The \r\n is the
  // pseudo-terminal's rendering of a plain newline.
  EXPECT_EQ(output,
            "dawn-over-ridgeway: cannot open a window: no display (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set)\r\n");
}

}  // namespace
}  // namespace dawn::testing
