// The built program where the environment says one thing and the terminal
// may do another: a dumb terminal, an 8-bit locale, the shell's newline after
// Ctrl-C, and real GNU screen and tmux between the show and the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "screen/cp437.h"
#include "testing/child_process.h"
#include "testing/private_folder.h"
#include "testing/pty_session.h"
#include "testing/show_model.h"
#include "testing/vterm_screen.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

const ExpectedPicture& Picture(std::string_view name) {
  for (const auto& picture : TheShowModel().pictures) {
    if (picture.name == name) return picture;
  }
  throw std::logic_error("no picture " + std::string(name));
}

PtyProgram Show(std::vector<std::pair<std::string, std::optional<std::string>>> environment) {
  PtyProgram program;
  program.path = DAWN_PROGRAM_PATH;
  program.arguments = {"--mute"};
  program.environment = {{"TERM", "xterm-256color"},
                         {"COLORTERM", "truecolor"},
                         {"STY", std::nullopt},
                         {"TMUX", std::nullopt},
                         {"LC_ALL", "C.UTF-8"}};
  for (auto& [name, value] : environment) {
    auto same =
        std::find_if(program.environment.begin(), program.environment.end(),
                     [&wanted = name](const auto& setting) { return setting.first == wanted; });
    if (same != program.environment.end()) {
      same->second = std::move(value);
    } else {
      program.environment.emplace_back(name, std::move(value));
    }
  }
  return program;
}

bool Shows(PtySession& session, const TextScreen& model, std::chrono::milliseconds timeout) {
  return session.WaitForScreen(
      [&](const VtermScreen& screen) { return LooksLike(TakeSnapshot(screen), model); }, timeout);
}

TEST(TerminalEnvironment, DumbTerminalEndsAtOnceWithOneLineAndStatus1) {
  for (const char* term : {"dumb"}) {
    SCOPED_TRACE(term);
    PtySession session(Show({{"TERM", term}}));
    const auto status = session.WaitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->exit_code, 1);
    const std::string output = session.Output();
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "nothing sent but the message";
    EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    EXPECT_NE(output.find("TERM=dumb"), std::string::npos) << output;
  }
}

// In the C locale the terminal gets nothing above 0x7F (an 8-bit terminal
// reads those as C1 controls, and answers DECID into the shell); the frame
// comes in the terminal's line drawing.
TEST(TerminalEnvironment, CLocaleSendsNoByteAbove0x7fAndDrawsTheFrameWithLineDrawing) {
  PtySession session(Show({{"LC_ALL", "C"}}));
  const auto framed = [](const VtermScreen& screen) {
    return screen.TextAt(1, 1) == "┌" && screen.TextAt(1, 2) == "─" && screen.TextAt(1, 80) == "┐";
  };
  EXPECT_TRUE(session.WaitForScreen(framed, 15s));
  session.Inspect([](VtermScreen& screen) {
    std::string border = "┌";
    for (int i = 0; i < 78; ++i) border += "─";
    EXPECT_EQ(screen.RowText(1), border + "┐");
    EXPECT_EQ(screen.TextAt(3, 65), "*") << "the sun's stand-in";
  });
  session.WaitForQuiet(300ms, 5s);
  session.SendSignal(SIGINT);
  ASSERT_TRUE(session.WaitForExit(5s).has_value());
  const std::string output = session.Output();
  std::size_t high = 0;
  for (char byte : output) high += static_cast<unsigned char>(byte) > 0x7F ? 1 : 0;
  EXPECT_EQ(high, 0u) << "bytes above 0x7F in " << output.size();
}

// A signal's end leaves the cursor where the shell's "\r\n" scrolls nothing.
TEST(TerminalEnvironment, AfterCtrlCTheShellsNewlineKeepsTheTopBorder) {
  PtySession session(Show({}));
  ASSERT_TRUE(Shows(session, Picture("OpeningScene").screen, 15s));
  session.WriteInput("\x03");
  const auto status = session.WaitForExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled && status->signal == SIGINT);
  session.Inspect([](VtermScreen& screen) {
    const std::string top = screen.RowText(1);
    screen.Write("\r\n$ ");
    EXPECT_EQ(screen.lines_scrolled_off(), 0);
    EXPECT_EQ(screen.RowText(1), top);
    EXPECT_EQ(screen.TextAt(1, 1), "╔");
    EXPECT_EQ(screen.cursor_row(), 25);
  });
}

// Runs a multiplexer's own command with a deadline; its standard output.
std::string RunWithDeadline(std::vector<std::string> argv, EnvironmentChanges environment = {}) {
  ChildOptions options;
  options.argv = std::move(argv);
  options.environment = std::move(environment);
  options.err = Stream::Null();
  const auto run = RunToEnd(std::move(options), 10s);
  return run ? run->output : std::string();
}

// `tmux capture-pane -e -p` read back as a terminal would show it.
ScreenSnapshot FromCapture(const std::string& captured) {
  VtermScreen screen(25, 80);
  std::string bytes = "\x1b[H";
  std::istringstream lines(captured);
  std::string line;
  for (int row = 1; std::getline(lines, line) && row <= 25; ++row) {
    bytes += "\x1b[" + std::to_string(row) + "H" + line;
  }
  screen.Write(bytes);
  return TakeSnapshot(screen);
}

bool Installed(const char* program) {
  const auto found = RunCommand({"sh", "-c", "command -v " + std::string(program)}, 10s);
  return found && found->status.exited && found->status.exit_code == 0;
}

// The show inside a real GNU screen: its pictures exact in 16 colours on the
// outer terminal (which exports COLORTERM=truecolor, as VTE and kitty do),
// whether screen's TERM offers REP or not; screen's own hardcopy agrees.
TEST(RealMultiplexer, GnuScreenShowsTheOpeningAndASunrisePictureExactly) {
  ASSERT_TRUE(Installed("screen")) << "GNU screen: scripts/ensure-deps.sh test installs it";
  struct Case {
    const char* name;
    const char* screenrc;
  };
  const Case cases[] = {{"default TERM (screen)", ""},
                        {"term xterm-256color", "term xterm-256color\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateFolder dir("dawn_mux_");
    const std::string rc = dir.path() + "/screenrc";
    std::ofstream(rc) << "startup_message off\ndefutf8 on\nhardstatus ignore\nautodetach off\n"
                      << c.screenrc;
    const std::string session_name = "dawn" + std::to_string(getpid());
    PtyProgram program = Show({{"SCREENDIR", dir.path() + "/sockets"}});
    program.path = "/usr/bin/screen";
    program.arguments = {"-U", "-c", rc, "-S", session_name, DAWN_PROGRAM_PATH, "--mute"};
    PtySession session(program);
    const EnvironmentChanges screen_environment = {{"SCREENDIR", dir.path() + "/sockets"}};
    const auto screen_command = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), {"/usr/bin/screen", "-S", session_name});
      return arguments;
    };
    EXPECT_TRUE(Shows(session, Picture("OpeningScene").screen, 20s))
        << DescribeDifference(session.Snapshot(), Picture("OpeningScene").screen);
    const TextScreen& sunrise = Picture("SunriseFrame1").screen;
    EXPECT_TRUE(Shows(session, sunrise, 20s)) << DescribeDifference(session.Snapshot(), sunrise);

    const std::string copy = dir.path() + "/hardcopy";
    RunWithDeadline(screen_command({"-X", "hardcopy", copy}), screen_environment);
    std::ifstream in(copy);
    // screen 4.9's hardcopy keeps the low byte of each character's code point.
    std::string line;
    for (int row = 1; row <= 25 && std::getline(in, line); ++row) {
      std::string want;
      for (int column = 1; column <= 80; ++column) {
        const std::uint8_t glyph = sunrise.At(row, column).glyph;
        want += static_cast<char>(Cp437ToUnicode(glyph == 0 ? ' ' : glyph) & 0xFF);
      }
      while (want.ends_with(' ')) want.pop_back();
      while (line.ends_with(' ')) line.pop_back();
      EXPECT_EQ(line, want) << "hardcopy row " << row;
    }
    session.WriteInput("\x03");
    const bool ended = session.WaitForExit(10s).has_value();
    EXPECT_TRUE(ended) << "screen did not end with the show";
    RunWithDeadline(screen_command({"-X", "quit"}), screen_environment);
  }
}

// The show inside a real tmux: the pane, read back with capture-pane, holds
// the model's pictures cell by cell.
TEST(RealMultiplexer, TmuxShowsTheOpeningAndASunrisePictureExactly) {
  ASSERT_TRUE(Installed("tmux")) << "tmux: scripts/ensure-deps.sh test installs it";
  PrivateFolder dir("dawn_mux_");
  const std::string conf = dir.path() + "/tmux.conf";
  // Without the RGB feature tmux sends the outer terminal 256-colour
  // approximations of 24-bit colour.
  std::ofstream(conf) << "set -g status off\nset -as terminal-features ',xterm-256color:RGB'\n";
  const std::string socket = dir.path() + "/socket";
  PtyProgram program = Show({});
  program.path = "/usr/bin/tmux";
  program.arguments = {"-u", "-S", socket, "-f", conf, "new-session", DAWN_PROGRAM_PATH, "--mute"};
  PtySession session(program);

  const auto pane_shows = [&](const TextScreen& model, std::chrono::seconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    std::string difference;
    while (std::chrono::steady_clock::now() < give_up) {
      difference = DescribeDifference(
          FromCapture(
              RunWithDeadline({"/usr/bin/tmux", "-S", socket, "capture-pane", "-e", "-p", "-N"})),
          model);
      if (difference.empty()) return difference;
      std::this_thread::sleep_for(100ms);
    }
    return difference.empty() ? std::string("timed out") : difference;
  };
  EXPECT_EQ(pane_shows(Picture("OpeningScene").screen, 20s), "");
  EXPECT_EQ(pane_shows(Picture("SunriseFrame1").screen, 20s), "");
  // tmux draws its pane on the outer terminal after it holds it: on a loaded
  // machine, a moment after capture-pane shows it.
  EXPECT_TRUE(Shows(session, Picture("SunriseFrame1").screen, 5s))
      << DescribeDifference(session.Snapshot(), Picture("SunriseFrame1").screen);

  session.WriteInput("\x03");
  const bool ended = session.WaitForExit(10s).has_value();
  EXPECT_TRUE(ended) << "tmux did not end with the show";
  RunWithDeadline({"/usr/bin/tmux", "-S", socket, "kill-server"});
}

}  // namespace
}  // namespace dawn::testing
