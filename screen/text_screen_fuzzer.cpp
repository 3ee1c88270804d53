// Drives the text screen with arbitrary calls and renders every step for a
// terminal of arbitrary size: no crash, the cursor stays on the screen, and a
// frame once shown is never sent again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screen/terminal_renderer.h"
#include "screen/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const dawn::TerminalCapabilities caps{
      (data[0] & 1) ? dawn::ColorMode::kTrueColor : dawn::ColorMode::kSixteen, (data[0] & 2) != 0};
  dawn::TerminalRenderer renderer(caps, {1 + data[1] % 40, 1 + data[2] % 120});
  dawn::TextScreen screen;
  std::string out;
  std::size_t at = 3;
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  while (at < size) {
    try {
      switch (next() % 5) {
        case 0:
          screen.SetColor(next() - 100, next() - 100);
          break;
        case 1:
          screen.Locate(next() - 100, next() - 100, next() % 3, next() % 40, next() % 40);
          break;
        case 2: {
          const std::size_t length = std::min<std::size_t>(next(), size - at);
          screen.PrintText(std::string_view(reinterpret_cast<const char*>(data + at), length));
          at += length;
          break;
        }
        case 3:
          screen.ClearScreen();
          break;
        default:
          renderer.Resize({1 + next() % 40, 1 + next() % 120});
          break;
      }
    } catch (const dawn::IllegalFunctionCall&) {
    }
    if (screen.cursor_row() < 1 || screen.cursor_row() > 25 || screen.cursor_column() < 1 ||
        screen.cursor_column() > 81) {
      std::abort();
    }
    renderer.Render(screen, out);
    out.clear();
    renderer.Render(screen, out);
    if (!out.empty()) std::abort();
  }
  return 0;
}
