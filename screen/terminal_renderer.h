#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/text_screen.h"

namespace dawn {

enum class ColorMode : std::uint8_t { kSixteen, kTrueColor };
// What the user asked for; kAuto leaves it to COLORTERM.
enum class ColorChoice : std::uint8_t { kAuto, kSixteen, kTrueColor };

// When to send REP (CSI n b, repeat the preceding character). Many terminals
// that claim it repeat only ASCII, and a dropped repeat shifts the rest of the row.
enum class RepeatPolicy : std::uint8_t { kOff, kAfterAscii, kAll };

struct TerminalCapabilities {
  ColorMode color_mode = ColorMode::kSixteen;
  RepeatPolicy repeat = RepeatPolicy::kOff;
  friend bool operator==(const TerminalCapabilities&, const TerminalCapabilities&) = default;
};

// colorterm: the value of COLORTERM (empty when unset), which kAuto follows;
// terminfo_offers_rep: whether TERM's terminfo entry has the rep capability,
// without which no policy sends REP.
TerminalCapabilities DetectCapabilities(std::string_view colorterm, bool terminfo_offers_rep,
                                        ColorChoice colors, RepeatPolicy repeat);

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

// Leaves the terminal as the user had it: cancels any half-written sequence,
// ends synchronized output, default colours, autowrap on, cursor placed and
// visible.
std::string ResetSequence(CursorPosition cursor);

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
  struct Sgr {
    bool known = false;  // false: whatever the terminal had; a full reset comes first
    int foreground = -1;
    int background = -1;
    int blink = -1;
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
  // Whether REP may follow this glyph (its UTF-8 bytes).
  bool MayRepeat(std::string_view glyph) const;
  void MoveTo(int row, int column, std::string& out);
  std::string MoveSequence(int row, int column) const;
  void AppendSgr(const Cell& cell, Sgr& sgr, std::string& out) const;

  TerminalCapabilities capabilities_;
  TerminalSize size_;
  bool shadow_valid_ = false;
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shadow_{};
  Sgr sgr_;
  Cursor cursor_;
  std::uint64_t beeps_sounded_ = 0;
};

}  // namespace dawn
