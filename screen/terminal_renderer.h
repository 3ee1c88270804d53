#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/terminal_capabilities.h"
#include "screen/text_screen.h"

namespace dawn {

struct TerminalSize {
  int rows = TextScreen::kRows;
  int columns = TextScreen::kColumns;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Autowrap off, so that writing the last column never wraps or scrolls.
std::string_view EnterModesSequence();

// Where the cursor is left when the show ends or is interrupted: at the
// model's cursor when the model shows it, else just below the picture.
// `last` may be null (nothing presented yet).
CursorPosition RestingCursor(const TextScreen* last, TerminalSize size);

// Where the cursor is left when a signal ends the show: the shell then starts
// its next line with a newline, which must not scroll the frozen picture. So
// the end of the picture's last row, or on a terminal no taller than the
// picture the row above its bottom row: with autowrap back on, "\r\n" moves
// to the next row without scrolling.
CursorPosition SignalRestingCursor(TerminalSize size);

// Leaves the terminal as the user had it: cancels any half-written sequence,
// ends synchronized output (and line drawing), default colours, autowrap on,
// cursor placed and visible.
std::string ResetSequence(CursorPosition cursor, const TerminalCapabilities& capabilities = {});

// Turns a TextScreen into the bytes that make a VT terminal show it, sending
// only what differs from what the terminal shows now (a shadow copy kept
// here). Pure: the terminal's size and capabilities come in as values.
class TerminalRenderer {
 public:
  explicit TerminalRenderer(TerminalCapabilities capabilities = {}, TerminalSize size = {});

  // Appends one frame to `out`, wrapped in synchronized output; appends
  // nothing when the terminal already shows `next`.
  void Render(const TextScreen& next, std::string& out);
  // Forgets what the terminal shows: the next frame repaints everything.
  void Invalidate();
  void Resize(TerminalSize size);

  TerminalSize size() const { return size_; }
  const TerminalCapabilities& capabilities() const { return capabilities_; }

 private:
  // The pen: colours and attributes (SGR), and with kAscii the character set.
  struct Sgr {
    bool known = false;  // false: whatever the terminal had; a full reset comes first
    int foreground = -1;
    int background = -1;
    int blink = -1;
    int reverse = -1;
    int line_drawing = -1;  // -1: unknown, and enacs not yet sent
  };
  // One cell as it is written.
  struct Drawn {
    std::string bytes;
    bool line_drawing = false;
    bool reverse = false;
  };
  struct Cursor {
    int row = 0;     // 0: unknown
    int column = 0;  // 0: unknown
    int visible = -1;
  };

  int VisibleRows() const;
  int VisibleColumns() const;
  bool Changed(const TextScreen& next, int row, int column) const;
  void RenderRow(const TextScreen& next, int row, std::string& out);
  void EmitSpan(const TextScreen& next, int row, int first, int last, Sgr& sgr,
                std::string& out) const;
  Drawn Draw(std::uint8_t glyph) const;
  // Whether REP may follow this glyph.
  bool MayRepeat(const Drawn& glyph) const;
  void MoveTo(int row, int column, std::string& out);
  std::string MoveSequence(int row, int column) const;
  void AppendSgr(const Cell& cell, const Drawn& drawn, Sgr& sgr, std::string& out) const;

  TerminalCapabilities capabilities_;
  TerminalSize size_;
  bool shadow_valid_ = false;
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shadow_{};
  Sgr sgr_;
  Cursor cursor_;
  std::uint64_t beeps_sounded_ = 0;
};

}  // namespace dawn
