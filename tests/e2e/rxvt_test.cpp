// The built program in rxvt-unicode on a private Xvfb, as it starts there: in
// 16 colours (it exports COLORTERM=rxvt-xpm), where it shows blink as a bright
// background instead of blinking. Row 3 of the finale, read back from the
// window, against the model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen/vga_palette.h"
#include "testing/child_process.h"
#include "testing/private_folder.h"
#include "testing/show_model.h"
#include "testing/x_server.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::uint32_t Argb(const Rgb& rgb) {
  return 0xFF000000u | std::uint32_t{rgb.red} << 16 | std::uint32_t{rgb.green} << 8 | rgb.blue;
}

int Distance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    most = std::max(
        most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  }
  return most;
}

std::string Hex(std::uint32_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
  return text;
}

// urxvt's sixteen colours set to the VGA palette, so that its pixels are
// the model's colours. Its indices are ANSI's (1 red, 4 blue), VGA's blue
// first.
std::vector<std::string> VgaPaletteOptions() {
  constexpr std::array<int, 8> kVgaOfAnsi{0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::string> options;
  for (int ansi = 0; ansi < 16; ++ansi) {
    const Rgb& rgb = kVgaPalette[kVgaOfAnsi[ansi & 7] + (ansi & 8)];
    options.push_back("-color" + std::to_string(ansi));
    options.push_back(Hex(Argb(rgb)));
  }
  return options;
}

// Row 3 of the finale: blanks on black, the frame and the blinking sky
// light. Each cell's paper (its commonest pixel) must be the model's; where
// the model has ink, the pixel farthest from the paper shown must be at
// least half way to that ink (a glyph's thin strokes are blends of the two).
std::vector<std::string> RowThreeFaults(const XImagePixels& image, const TextScreen& finale) {
  if (image.width % 80 != 0 || image.height % 25 != 0) {
    return {"a window of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            " pixels is not 80x25 cells"};
  }
  const int cell_width = image.width / 80;
  const int cell_height = image.height / 25;
  std::vector<std::string> faults;
  for (int column = 1; column <= 80; ++column) {
    const Cell& want = finale.At(3, column);
    std::map<std::uint32_t, int> counts;
    for (int y = 2 * cell_height; y < 3 * cell_height; ++y) {
      for (int x = (column - 1) * cell_width; x < column * cell_width; ++x) {
        ++counts[image.At(x, y) | 0xFF000000u];
      }
    }
    std::uint32_t shown_paper = counts.begin()->first;
    for (const auto& [pixel, count] : counts) {
      if (count > counts[shown_paper]) shown_paper = pixel;
    }
    std::uint32_t farthest = shown_paper;  // from the paper shown
    for (const auto& [pixel, count] : counts) {
      if (Distance(pixel, shown_paper) > Distance(farthest, shown_paper)) farthest = pixel;
    }
    const std::string cell = "row 3, column " + std::to_string(column) + ": ";
    const std::uint32_t paper = Argb(kVgaPalette[Background(want.attribute)]);
    if (shown_paper != paper) {
      faults.push_back(cell + "paper " + Hex(shown_paper) + ", not " + Hex(paper));
    }
    if (want.glyph == 0x20) continue;
    const std::uint32_t ink = Argb(kVgaPalette[Foreground(want.attribute)]);
    if (2 * Distance(farthest, shown_paper) < Distance(ink, paper) ||
        Distance(farthest, ink) >= Distance(ink, paper)) {
      faults.push_back(cell + "ink " + Hex(ink) + " not seen on " + Hex(shown_paper) +
                       ": the farthest from it is " + Hex(farthest));
    }
  }
  return faults;
}

// How the show runs in its window: in a locale, and inside a multiplexer
// started there (which sets TERM to its own and keeps urxvt's COLORTERM).
struct Window {
  const char* name;
  const char* lc_all;
  const char* multiplexer;  // "", "tmux" or "screen"
};

TEST(Rxvt, TheFinalesBlinkingSkyLightStaysVisibleInItsSixteenColours) {
  const auto urxvt = FindOnPath("urxvt");
  if (!urxvt) GTEST_SKIP() << "rxvt-unicode (urxvt) is not installed";
  XvfbServer server(1024, 2048);
  ASSERT_TRUE(server.started());
  XClient client(server.display());
  ASSERT_TRUE(client.connected());

  // All at once, one window above the other: the show takes a minute.
  const Window runs[] = {{"UTF-8", "C.UTF-8", ""},
                      {"the C locale", "C", ""},
                      {"inside tmux", "C.UTF-8", "tmux"},
                      {"inside GNU screen", "C.UTF-8", "screen"}};
  const PrivateFolder folder("dawn_rxvt_");
  const std::string tmux_socket = folder / "tmux-socket";
  const std::string screen_session = "dawn-rxvt-" + std::to_string(getpid());
  std::ofstream(folder / "tmux.conf") << "set -g status off\n";
  std::ofstream(folder / "screenrc")
      << "startup_message off\ndefutf8 on\nhardstatus ignore\nautodetach off\n";
  std::vector<ChildProcess> terminals;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const Window& run = runs[i];
    ChildOptions options;
    options.argv = {*urxvt,
                    "-title",
                    "dawn-rxvt-" + std::to_string(i),
                    "-geometry",
                    "80x25+0+" + std::to_string(i * 500),
                    "-b",
                    "0",
                    "+sb",
                    "-fn",
                    "xft:DejaVu Sans Mono:pixelsize=16",
                    "-hold"};
    for (std::string& option : VgaPaletteOptions()) options.argv.push_back(std::move(option));
    // The show's end status into a file: the window stays (-hold, or the
    // multiplexer's pane with a sleep) with the finale as the show left it.
    const std::string status_file = folder / ("status-" + std::to_string(i));
    options.argv.push_back("-e");
    const std::string_view multiplexer = run.multiplexer;
    if (multiplexer == "tmux") {
      options.argv.insert(options.argv.end(), {"/usr/bin/tmux", "-u", "-S", tmux_socket, "-f",
                                               folder / "tmux.conf", "new-session"});
    } else if (multiplexer == "screen") {
      options.argv.insert(options.argv.end(),
                          {"/usr/bin/screen", "-U", "-c", folder / "screenrc", "-S", screen_session});
    }
    options.argv.insert(
        options.argv.end(),
        {"sh", "-c",
         std::string("\"$0\" --mute; echo $? > \"$1.new\" && mv \"$1.new\" \"$1\"") +
             (multiplexer.empty() ? "" : "; exec sleep 600"),
         DAWN_PROGRAM_PATH, status_file});
    options.environment = {{"DISPLAY", server.display()},
                           {"LC_ALL", run.lc_all},
                           {"COLORTERM", std::nullopt},
                           {"STY", std::nullopt},
                           {"TMUX", std::nullopt},
                           {"SCREENDIR", folder / "screen-sockets"}};
    options.in = Stream::Null();
    options.out = Stream::Null();
    options.err = Stream::File(folder / ("urxvt-" + std::to_string(i) + ".log"));
    auto started = ChildProcess::Start(options);
    ASSERT_TRUE(started) << "urxvt did not start";
    terminals.push_back(std::move(*started));
  }
  // The multiplexers' servers outlive their windows: ended by their sockets.
  const auto end_multiplexers = [&] {
    for (std::vector<std::string> argv :
         {std::vector<std::string>{"/usr/bin/tmux", "-S", tmux_socket, "kill-server"},
          std::vector<std::string>{"/usr/bin/screen", "-S", screen_session, "-X", "quit"}}) {
      ChildOptions options;
      options.argv = std::move(argv);
      options.environment = {{"SCREENDIR", folder / "screen-sockets"}};
      options.err = Stream::Null();
      RunToEnd(std::move(options), 10s);
    }
  };

  const TextScreen& finale = TheShowModel().pictures.back().screen;
  int blinking = 0;
  for (int column = 1; column <= 80; ++column) {
    const Cell& cell = finale.At(3, column);
    blinking += cell.glyph != 0x20 && Blinks(cell.attribute) ? 1 : 0;
  }
  ASSERT_EQ(blinking, 1) << "the model's row 3 holds the blinking sky light";
  const auto give_up = std::chrono::steady_clock::now() + 150s;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(runs[i].name);
    const std::filesystem::path status_file = folder / ("status-" + std::to_string(i));
    while (!std::filesystem::exists(status_file) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(std::filesystem::exists(status_file)) << "the show did not end within 150 s";
    const auto window = client.FindWindow("dawn-rxvt-" + std::to_string(i));
    ASSERT_TRUE(window);
    // urxvt draws what it has read on its own time: looked at until it shows
    // the finale's row, or for 5 s.
    std::vector<std::string> faults{"no picture read back"};
    std::optional<XImagePixels> image;
    const auto drawn_by = std::chrono::steady_clock::now() + 5s;
    while (!faults.empty() && std::chrono::steady_clock::now() < drawn_by) {
      std::this_thread::sleep_for(100ms);
      image = client.Capture(*window);
      if (image) faults = RowThreeFaults(*image, finale);
    }
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    if (image) {
      WritePng(std::string(DAWN_SCREENSHOT_DIR) + "/rxvt-finale-" + std::to_string(i) + ".png",
               *image);
    }
    std::string status;
    std::getline(std::ifstream(status_file), status);
    EXPECT_EQ(status, "0") << "the show's exit status";
  }
  end_multiplexers();
  for (ChildProcess& terminal : terminals) terminal.Terminate(2s);
}

}  // namespace
}  // namespace dawn::testing
