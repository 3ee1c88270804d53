#pragma once

// What the whole-show cases share: how the program is started in a terminal,
// where the model's pictures are, and the end every ordinary run must reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/console_font.h"
#include "testing/pty_session.h"
#include "testing/show_model.h"

namespace dawn::testing {

using Seconds = std::chrono::duration<double>;

// The whole show takes about 62 s.
inline constexpr auto kShowTimeout = std::chrono::seconds(150);
inline constexpr double kSystemTickSeconds = Seconds(SystemTicks(1)).count();

enum class Audio : std::uint8_t { kDisk, kNoDevice, kDummy, kPulse };

// The console font the window and the video draw with.
inline Cp437Font TheConsoleFont() {
  std::string error;
  const std::optional<Cp437Font> font = LoadConsoleFont(DefaultConsoleFontPaths(), error);
  if (!font) throw std::runtime_error(error);
  return *font;
}

inline std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "/dawn_e2e_" + std::to_string(getpid()) + "_" + name;
}

inline PtyProgram Show(Audio audio, bool truecolor = true, int rows = 25, int columns = 80,
                       const std::string& audio_file = "") {
  PtyProgram program;
  program.path = DAWN_PROGRAM_PATH;
  program.rows = rows;
  program.columns = columns;
  program.environment = {
      {"TERM", "xterm-256color"},
      {"COLORTERM", truecolor ? std::optional<std::string>("truecolor") : std::nullopt},
      // At a sound server the show speaks its protocol itself: SDL stays out.
      {"SDL_AUDIODRIVER", audio == Audio::kDummy   ? std::optional<std::string>("dummy")
                          : audio == Audio::kPulse ? std::nullopt
                                                   : std::optional<std::string>("disk")},
      {"SDL_DISKAUDIOFILE",
       audio == Audio::kDisk ? audio_file : "/nonexistent-dawn-e2e-folder/audio.raw"},
      // The disk driver sleeps this many whole ms per buffer instead of the
      // buffer's 21.3 ms, so its clock runs a little slow rather than fast:
      // the show's end then always finds notes still queued, and cuts them off.
      {"SDL_DISKAUDIODELAY", "22"},
  };
  return program;
}

// A moment of the show picked at random in [low, high) seconds; the seed is in
// the test's output, and DAWN_E2E_SEED replays it.
inline double RandomMoment(double low, double high) {
  unsigned seed = std::random_device{}();
  if (const char* fixed = std::getenv("DAWN_E2E_SEED"))
    seed = static_cast<unsigned>(std::stoul(fixed));
  std::printf("DAWN_E2E_SEED=%u\n", seed);
  std::mt19937 generator(seed);
  return std::uniform_real_distribution<double>(low, high)(generator);
}

inline double SecondsBetween(SteadyTime from, SteadyTime to) { return Seconds(to - from).count(); }

inline const ExpectedPicture& Picture(const std::string& name) {
  for (const auto& picture : TheShowModel().pictures) {
    if (picture.name == name) return picture;
  }
  throw std::logic_error("no picture " + name);
}

inline std::size_t PictureIndex(const std::string& name) {
  const auto& pictures = TheShowModel().pictures;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i].name == name) return i;
  }
  throw std::logic_error("no picture " + name);
}

// Waits until the terminal shows the named picture; returns when it was first seen.
inline std::optional<SteadyTime> WaitForPicture(PtySession& session, const std::string& name,
                                                std::chrono::milliseconds timeout) {
  const TextScreen& model = Picture(name).screen;
  const bool seen = session.WaitForScreen(
      [&](const VtermScreen& screen) { return LooksLike(TakeSnapshot(screen), model); }, timeout);
  if (!seen) return std::nullopt;
  return std::chrono::steady_clock::now();
}

inline void ExpectPicturesInOrder(const std::vector<ScreenSnapshot>& snapshots, ColorForm form) {
  const auto& pictures = TheShowModel().pictures;
  const auto found = FindPicturesInOrder(snapshots, pictures, form);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (!found[i]) {
      // Say what the nearest snapshot got wrong.
      std::string nearest = "(no snapshot)";
      std::size_t fewest = SIZE_MAX;
      for (const auto& snapshot : snapshots) {
        const std::string difference = DescribeDifference(snapshot, pictures[i].screen, form);
        const auto lines =
            static_cast<std::size_t>(std::count(difference.begin(), difference.end(), '\n'));
        if (lines < fewest) {
          fewest = lines;
          nearest = difference;
        }
      }
      ADD_FAILURE() << pictures[i].name << " never appeared in order after the earlier pictures ("
                    << snapshots.size() << " snapshots); nearest snapshot:\n"
                    << nearest;
      return;
    }
  }
}

// The end every run shares: exit 0, the finale in every cell with the cursor
// shown at row 25 column 1, nothing scrolled, the main screen only, the
// terminal's modes as they were.
inline void ExpectFinaleLeftOnTheTerminal(PtySession& session, const ProcessStatus& status,
                                          ColorForm form) {
  EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
  EXPECT_EQ(status.exit_code, 0);
  const ScreenSnapshot last = session.Snapshot();
  const std::string difference = DescribeDifference(last, Picture("FinaleScene").screen, form);
  EXPECT_TRUE(difference.empty()) << difference;
  EXPECT_TRUE(last.cursor_visible);
  EXPECT_EQ(last.cursor_row, 25);
  EXPECT_EQ(last.cursor_column, 1);
  session.Inspect([](VtermScreen& screen) {
    EXPECT_EQ(screen.lines_scrolled_off(), 0);
    EXPECT_FALSE(screen.alternate_screen_entered());
    EXPECT_TRUE(PenIsDefault(screen));
    EXPECT_TRUE(AutowrapIsOn(screen));
  });
  EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()))
      << DescribeModes(session.TerminalModes()) << " vs " << DescribeModes(session.initial_modes());
}

}  // namespace dawn::testing
