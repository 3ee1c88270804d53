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

#include "screen/terminal_renderer.h"
#include "screen/text_screen.h"
#include "testing/screen_comparison.h"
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

// The terminal shows the model in the part that fits, nothing beyond it, and
// the cursor where the model shows it.
void CheckShows(const VtermScreen& terminal, const dawn::TextScreen& screen) {
  dawn::testing::ScreenComparison how;
  how.beyond = dawn::testing::BeyondPicture::kBlank;
  how.cursor = dawn::testing::CursorCompared::kYes;
  const std::string difference =
      dawn::testing::DescribeDifference(dawn::testing::TakeSnapshot(terminal), screen, how);
  if (!difference.empty()) {
    std::fprintf(stderr, "the terminal does not show the model:\n%s", difference.c_str());
    std::abort();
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
