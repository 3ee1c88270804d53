// Bytes the terminal renderer writes for a busy picture and typical changes,
// in both colour modes, with and without REP; and the time of a full repaint.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/show_sequence.h"
#include "music/music_services.h"
#include "screen/terminal_renderer.h"
#include "screen/text_screen.h"

namespace {

using dawn::ColorMode;
using dawn::RepeatPolicy;
using dawn::TerminalCapabilities;
using dawn::TerminalRenderer;
using dawn::TextScreen;

// Sets the colour before printing, because the text takes the colours current at that moment. Rows
// and columns count from 1, up to 25 and 80 in the calls below.
void Run(TextScreen& screen, int foreground, int background, int row, int column,
         const std::string& text) {
  screen.SetColor(foreground, background);
  screen.Locate(row, column);
  screen.PrintText(text);
}

// Framed title, banded sky, a town of lit and dark windows, like the show's.
TextScreen BusyPicture() {
  TextScreen screen;
  // The text bytes are code page 437 characters, not UTF-8. One corner, 78 bars and one corner
  // fill the 80 columns exactly.
  Run(screen, 15, 0, 1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB");
  Run(screen, 15, 0, 2, 1, "\xBA" + std::string(30, ' '));
  // The 18 letters cover columns 32 to 49, between the spaces that end at column 31 and those that
  // start at column 50.
  Run(screen, 14, 0, 2, 32, "Dawn Over Ridgeway");
  Run(screen, 15, 0, 2, 50, std::string(30, ' ') + "\xBA");
  const char shades[] = {'\xB0', '\xB1', '\xB2', '\xDB'};
  for (int row = 3; row <= 14; ++row) {
    Run(screen, 15, 0, row, 1, "\xBA");
    // The colour repeats after 6 rows, the background after 2 and the shade after 4, so the 12
    // rows all differ. Row 5, for instance, gets colour 6 on 1 with shade \xB1.
    Run(screen, 1 + row % 6, row % 2, row, 2, std::string(78, shades[row % 4]));
    Run(screen, 15, 0, row, 80, "\xBA");
  }
  // Must follow the loop, which fills row 14 with sky; this overwrites its columns 36 to 43.
  Run(screen, 14, 0, 14, 36, "\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDC");
  for (int row = 15; row <= 24; ++row) {
    Run(screen, 15, 0, row, 1, "\xBA");
    for (int column = 2; column <= 79; ++column) {
      // Only even rows have windows, one in every five columns: row 16 has them at 4, 9, 14 and on
      // to 79, row 18 at 2, 7, 12 and so on.
      const bool window = (row + column) % 5 == 0 && row % 2 == 0;
      Run(screen, window ? 14 : 8, window ? 0 : 7, row, column, window ? "\xFE" : "\xDB");
    }
    Run(screen, 15, 0, row, 80, "\xBA");
  }
  Run(screen, 15, 0, 25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC");
  return screen;
}

// The count depends on what this renderer was given before, since it writes differences from its
// last frame. Each call therefore also sets the starting point of the next one.
std::size_t Bytes(TerminalRenderer& renderer, const TextScreen& screen) {
  std::string out;
  renderer.Render(screen, out);
  return out.size();
}

// Presents the screen whenever the show would wait, as the run-time does.
class PresentingServices : public dawn::MusicServices {
 public:
  // Keeps references only, so the screen and renderer must outlive this object. The screen has to
  // be the one the show draws on.
  PresentingServices(const TextScreen& screen, TerminalRenderer& renderer)
      : screen_(screen), renderer_(renderer) {}
  void PlayMusic(std::string_view) override { Present(); }
  void SleepSeconds(std::int32_t) override { Present(); }
  void EndProgram() override { Present(); }
  std::size_t bytes() const { return bytes_; }
  int frames() const { return frames_; }

 private:
  // A wait with nothing new to write adds no bytes and is not counted as a frame.
  void Present() {
    const std::size_t size = Bytes(renderer_, screen_);
    bytes_ += size;
    frames_ += size > 0 ? 1 : 0;
  }
  const TextScreen& screen_;
  TerminalRenderer& renderer_;
  std::size_t bytes_ = 0;
  int frames_ = 0;
};

}  // namespace

int main() {
  const TextScreen picture = BusyPicture();
  TextScreen row_changed = picture;
  // The picture's row 5 already has this shade on background 1, so only the foreground changes,
  // from 6 to 9, over 78 cells.
  Run(row_changed, 9, 1, 5, 2, std::string(78, '\xB1'));
  TextScreen cell_changed = picture;
  // 18 + 40 leaves 3 when divided by 5, so this cell was wall and now becomes a lit window.
  Run(cell_changed, 14, 0, 18, 40, "\xFE");

  struct Mode {
    const char* name;
    TerminalCapabilities caps;
  };
  const Mode modes[] = {
      {"16 colours", {ColorMode::kSixteen, RepeatPolicy::kOff}},
      {"16 colours with REP after ASCII", {ColorMode::kSixteen, RepeatPolicy::kAfterAscii}},
      {"16 colours with REP", {ColorMode::kSixteen, RepeatPolicy::kAll}},
      {"truecolor", {ColorMode::kTrueColor, RepeatPolicy::kOff}},
      {"truecolor with REP after ASCII", {ColorMode::kTrueColor, RepeatPolicy::kAfterAscii}},
      {"truecolor with REP", {ColorMode::kTrueColor, RepeatPolicy::kAll}},
  };
  for (const Mode& mode : modes) {
    // A new renderer for each mode has no earlier frame, which makes the first measurement a full
    // repaint.
    TerminalRenderer renderer(mode.caps);
    std::printf("full repaint, busy 80x25, %s: %zu bytes\n", mode.name, Bytes(renderer, picture));
    std::printf("one sky row changed, %s: %zu bytes\n", mode.name, Bytes(renderer, row_changed));
    // Puts the first picture back, uncounted. Otherwise the next figure would include undoing the
    // sky row as well as the one cell.
    Bytes(renderer, picture);
    std::printf("one cell changed, %s: %zu bytes\n", mode.name, Bytes(renderer, cell_changed));
    std::printf("unchanged frame, %s: %zu bytes\n", mode.name, Bytes(renderer, cell_changed));

    constexpr int kRepeats = 2000;
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRepeats; ++i) {
      // Without this, every round after the first would compare the picture with itself and time
      // almost no output.
      renderer.Invalidate();
      out.clear();
      renderer.Render(picture, out);
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    std::printf("full repaint time, %s: %.1f us\n", mode.name, elapsed.count() / kRepeats);

    TextScreen show_screen;
    // The show gets its own blank screen and renderer, so nothing left from the measurements above
    // enters its byte count.
    TerminalRenderer show_renderer(mode.caps);
    PresentingServices services(show_screen, show_renderer);
    dawn::RunShowSequence(show_screen, services);
    std::printf("whole show, %s: %zu bytes in %d frames\n", mode.name, services.bytes(),
                services.frames());
  }
  return 0;
}
