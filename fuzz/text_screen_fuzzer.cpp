// Any sequence of text screen calls with any bytes and any arguments, shown
// through the renderer on a real terminal emulator: no crash, no hang, the
// model always in range, what the terminal shows always the model, and the
// frames of differences ending on the same terminal screen as a full redraw.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "screen/cp437.h"
#include "screen/terminal_renderer.h"
#include "screen/text_screen.h"
#include "testing/vterm_screen.h"

namespace {

using dawn::testing::VgaColorOf;
using dawn::testing::VtCell;
using dawn::testing::VtermScreen;

void Fail(const char* what, int line) {
  std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
  std::abort();
}

#define CHECK(condition) ((condition) ? void() : Fail(#condition, __LINE__))

bool IsBlankText(const VtCell& cell) { return cell.text.empty() || cell.text == U" "; }

bool LookAlike(const VtCell& a, const VtCell& b) {
  if (IsBlankText(a) != IsBlankText(b)) return false;
  if (!IsBlankText(a) &&
      (a.text != b.text || VgaColorOf(a.foreground) != VgaColorOf(b.foreground) ||
       a.blink != b.blink)) {
    return false;
  }
  return VgaColorOf(a.background) == VgaColorOf(b.background);
}

void CheckModel(const dawn::TextScreen& screen) {
  CHECK(screen.cursor_row() >= 1 && screen.cursor_row() <= dawn::TextScreen::kRows);
  CHECK(screen.cursor_column() >= 1 && screen.cursor_column() <= dawn::TextScreen::kColumns + 1);
  CHECK(screen.cursor_start() >= 0 && screen.cursor_start() <= 31);
  CHECK(screen.cursor_stop() >= 0 && screen.cursor_stop() <= 31);
  const dawn::CursorPosition shown = screen.DisplayedCursor();
  CHECK(shown.row >= 1 && shown.row <= dawn::TextScreen::kRows);
  CHECK(shown.column >= 1 && shown.column <= dawn::TextScreen::kColumns);
}

// The terminal shows the model in the part that fits, and nothing beyond it.
void CheckShows(const VtermScreen& terminal, const dawn::TextScreen& screen) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      const VtCell shown = terminal.At(row, column);
      if (row > dawn::TextScreen::kRows || column > dawn::TextScreen::kColumns) {
        CHECK(IsBlankText(shown));
        continue;
      }
      const dawn::Cell& cell = screen.At(row, column);
      const bool blank = cell.glyph == 0x20 || cell.glyph == 0x00 || cell.glyph == 0xFF;
      CHECK(IsBlankText(shown) == blank);
      CHECK(VgaColorOf(shown.background) == dawn::Background(cell.attribute));
      CHECK(!blank || !shown.blink);  // blink only where it shows
      if (blank) continue;
      CHECK(shown.text == std::u32string(1, dawn::Cp437ToUnicode(cell.glyph)));
      CHECK(VgaColorOf(shown.foreground) == dawn::Foreground(cell.attribute));
      CHECK(shown.blink == dawn::Blinks(cell.attribute));
    }
  }
  if (screen.cursor_visible()) {
    const dawn::CursorPosition at = screen.DisplayedCursor();
    if (at.row <= terminal.rows() && at.column <= terminal.columns()) {
      CHECK(terminal.cursor_visible());
      CHECK(terminal.cursor_row() == at.row && terminal.cursor_column() == at.column);
    }
  } else {
    CHECK(!terminal.cursor_visible());
  }
}

std::optional<int> MaybeInt(FuzzedDataProvider& in, int low, int high) {
  if (!in.ConsumeBool()) return std::nullopt;
  return in.ConsumeIntegralInRange(low, high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  dawn::TerminalCapabilities caps;
  caps.color_mode = in.ConsumeBool() ? dawn::ColorMode::kTrueColor : dawn::ColorMode::kSixteen;
  caps.repeat = in.PickValueInArray(
      {dawn::RepeatPolicy::kOff, dawn::RepeatPolicy::kAfterAscii, dawn::RepeatPolicy::kAll});
  dawn::TerminalSize terminal_size{in.ConsumeIntegralInRange(1, 40),
                                   in.ConsumeIntegralInRange(1, 120)};
  if (in.ConsumeBool()) terminal_size = {};

  dawn::TextScreen screen;
  dawn::TerminalRenderer renderer(caps, terminal_size);
  // The terminal layer turns autowrap off before the first frame; the frames rely on it.
  VtermScreen terminal(terminal_size.rows, terminal_size.columns);
  terminal.Write(dawn::EnterModesSequence());
  std::string frame;

  auto present = [&] {
    frame.clear();
    renderer.Render(screen, frame);
    terminal.Write(frame);
    CheckShows(terminal, screen);

    // The same model drawn whole on a fresh terminal looks the same.
    dawn::TerminalRenderer fresh(caps, terminal_size);
    VtermScreen redrawn(terminal_size.rows, terminal_size.columns);
    redrawn.Write(dawn::EnterModesSequence());
    std::string full;
    fresh.Render(screen, full);
    redrawn.Write(full);
    for (int row = 1; row <= terminal_size.rows; ++row) {
      for (int column = 1; column <= terminal_size.columns; ++column) {
        CHECK(LookAlike(terminal.At(row, column), redrawn.At(row, column)));
      }
    }

    // An unchanged model sends nothing.
    frame.clear();
    renderer.Render(screen, frame);
    CHECK(frame.empty());
  };

  int operations = 0;
  while (in.remaining_bytes() > 0 && operations++ < 64) {
    try {
      switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0:
          screen.SetColor(in.ConsumeIntegralInRange(-2, 34), in.ConsumeIntegralInRange(-2, 17));
          break;
        case 1: {
          const auto row = MaybeInt(in, -1, 27);
          const auto column = MaybeInt(in, -1, 82);
          const auto cursor = MaybeInt(in, -1, 2);
          const auto start = MaybeInt(in, -1, 33);
          const auto stop = MaybeInt(in, -1, 33);
          screen.Locate(row, column, cursor, start, stop);
          break;
        }
        case 2:
        case 3:
          screen.PrintText(in.ConsumeRandomLengthString(300));
          break;
        case 4:
          screen.ClearScreen();
          break;
        case 5:
          present();
          break;
        case 6:
          terminal_size = {in.ConsumeIntegralInRange(1, 40), in.ConsumeIntegralInRange(1, 120)};
          renderer.Resize(terminal_size);
          terminal.Resize(terminal_size.rows, terminal_size.columns);
          present();
          break;
      }
    } catch (const dawn::IllegalFunctionCall&) {
      // An argument out of range: the screen must still be whole.
    }
    CheckModel(screen);
  }
  present();
  return 0;
}
