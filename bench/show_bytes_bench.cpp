// Terminal bytes for the whole show: the renderer's frames of differences in
// truecolor and in 16 colours under each --repeat policy, beside the same
// screens written through a full-repaint renderer and through ncurses (16 colours).
#define _XOPEN_SOURCE_EXTENDED 1
#include <ncursesw/curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/simulated_show.h"
#include "host/terminal.h"
#include "screen/cp437.h"
#include "screen/terminal_renderer.h"

namespace {

using dawn::PresentedPicture;

// One renderer serves all the pictures, so each Render can build on the screen before it. The
// count also takes in the sequences that enter the terminal modes and reset them at the end.
// `pictures` must not be empty, since its last screen decides where the cursor rests.
std::size_t RendererBytes(const std::vector<PresentedPicture>& pictures,
                          dawn::TerminalCapabilities caps, bool full_repaint) {
  dawn::TerminalRenderer renderer(caps);
  std::string out(dawn::EnterModesSequence());
  for (const PresentedPicture& picture : pictures) {
    if (full_repaint) renderer.Invalidate();
    renderer.Render(picture.screen, out);
  }
  out += dawn::ResetSequence(dawn::RestingCursor(&pictures.back().screen, {}));
  return out.size();
}

// The same screens through ncurses on a file, 16 colours, one refresh each.
std::size_t NcursesBytes(const std::vector<PresentedPicture>& pictures, const char* term) {
  // ncurses encodes wide glyphs by the locale, so a UTF-8 one must be set before newterm or the
  // non-ASCII characters would not come out as UTF-8.
  std::setlocale(LC_ALL, "C.UTF-8");
  char path[] = "/tmp/dawn_ncurses_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  FILE* out = fdopen(fd, "w");
  FILE* in = std::fopen("/dev/null", "r");
  // The output is a plain file with no window size to ask for, so ncurses takes its size from
  // these variables, which must be set before newterm.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) return 0;
  set_term(screen);
  start_color();
  // VGA has blue in bit 0 and red in bit 2, ANSI the reverse, so the table swaps them: 1 becomes
  // 4, and bright 9 becomes 4 + 8 = 12.
  constexpr std::array<short, 8> kAnsiOfVga{0, 4, 2, 6, 1, 5, 3, 7};
  auto curses_colour = [&](int vga) {
    return static_cast<short>(kAnsiOfVga[vga & 7] + (vga >= 8 ? 8 : 0));
  };
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      // Pair 0 is reserved by ncurses, so the 8 x 16 pairs take 1 to 128. Foreground 14 on
      // background 1 is 1 + 16 + 14 = 31; the cell loop below must use the same formula.
      init_pair(static_cast<short>(1 + bg * 16 + fg), curses_colour(fg), curses_colour(bg));
    }
  }
  curs_set(0);
  for (const PresentedPicture& picture : pictures) {
    for (int row = 1; row <= dawn::TextScreen::kRows; ++row) {
      for (int column = 1; column <= dawn::TextScreen::kColumns; ++column) {
        const dawn::Cell& cell = picture.screen.At(row, column);
        const wchar_t glyph[2] = {static_cast<wchar_t>(dawn::Cp437ToUnicode(cell.glyph)), 0};
        cchar_t c;
        const short pair = static_cast<short>(1 + dawn::Background(cell.attribute) * 16 +
                                              dawn::Foreground(cell.attribute));
        setcchar(&c, glyph, dawn::Blinks(cell.attribute) ? A_BLINK : A_NORMAL, pair, nullptr);
        mvadd_wch(row - 1, column - 1, &c);
      }
    }
    // Comes after the cells, because each mvadd_wch moves the cursor. Rows and columns count from
    // 1 in TextScreen and from 0 in curses.
    if (picture.screen.cursor_visible()) {
      const dawn::CursorPosition at = picture.screen.DisplayedCursor();
      move(at.row - 1, at.column - 1);
      curs_set(1);
    }
    refresh();
  }
  endwin();
  delscreen(screen);
  // Closing flushes what the stream still holds, so the size is read only afterwards, and the file
  // is removed last.
  std::fclose(out);
  std::fclose(in);
  struct stat info {};
  stat(path, &info);
  unlink(path);
  return static_cast<std::size_t>(info.st_size);
}

}  // namespace

int main() {
  const char* term = "xterm-256color";
  const dawn::PresentedShow show = dawn::PresentShow();
  const bool rep = dawn::AskTerminfo(term).offers_rep;
  std::printf("frames in the show: %zu\n", show.pictures.size());
  std::printf("terminfo of %s offers rep: %s\n", term, rep ? "yes" : "no");
  const struct {
    const char* name;
    dawn::RepeatPolicy policy;
  } repeats[] = {
      {"auto", dawn::RepeatPolicy::kAfterAscii},
      {"all", dawn::RepeatPolicy::kAll},
      {"off", dawn::RepeatPolicy::kOff},
  };
  const struct {
    const char* name;
    dawn::ColorMode mode;
  } colours[] = {{"16 colours", dawn::ColorMode::kSixteen},
                 {"truecolor", dawn::ColorMode::kTrueColor}};
  for (const auto& colour : colours) {
    for (const auto& repeat : repeats) {
      const dawn::TerminalCapabilities caps = dawn::DetectCapabilities(
          "", rep,
          colour.mode == dawn::ColorMode::kTrueColor ? dawn::ColorChoice::kTrueColor
                                                     : dawn::ColorChoice::kSixteen,
          repeat.policy);
      std::printf("show bytes, %s, --repeat=%s: %zu\n", colour.name, repeat.name,
                  RendererBytes(show.pictures, caps, false));
    }
  }
  // These capabilities are built directly, without DetectCapabilities, so kAll applies here
  // whatever terminfo says about rep.
  std::printf(
      "show bytes, 16 colours, full repaint every frame: %zu\n",
      RendererBytes(show.pictures, {dawn::ColorMode::kSixteen, dawn::RepeatPolicy::kAll}, true));
  std::printf(
      "show bytes, truecolor, full repaint every frame: %zu\n",
      RendererBytes(show.pictures, {dawn::ColorMode::kTrueColor, dawn::RepeatPolicy::kAll}, true));
  std::printf("show bytes, 16 colours, ncurses: %zu\n", NcursesBytes(show.pictures, term));
  return 0;
}
