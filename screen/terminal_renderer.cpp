/*
 * Compares the next screen with a shadow of the last one and writes the shortest bytes it finds to
 * bring the terminal up to date. A frame goes row by row: changed cells are grouped into runs, the
 * cursor is moved or the gap rewritten, and each run is drawn with only the pen changes it needs.
 * The shadow, pen and cursor members mirror the terminal's state, so they hold only if the bytes
 * produced reach the terminal in order; after foreign output or a lost frame, Invalidate must come
 * before the next Render. The free functions build the sequences for entering and leaving the
 * show.
 */
#include "screen/terminal_renderer.h"

#include <algorithm>

#include "screen/ascii_glyph.h"
#include "screen/cp437.h"
#include "screen/vga_palette.h"

namespace dawn {
namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";

// ANSI numbers its colours red-first (1 red, 4 blue), VGA blue-first.
constexpr std::array<int, 8> kAnsiOfVga{0, 4, 2, 6, 1, 5, 3, 7};

// A blank shows only its background: its foreground and blink are invisible.
bool IsBlank(std::uint8_t glyph) { return glyph == 0x20 || glyph == 0x00 || glyph == 0xFF; }

// Two cells with the same key look the same.
std::uint16_t VisibleKey(const Cell& cell) {
  // Only the background bits count for a blank: glyph 0x00 with attribute 0x1F and glyph 0x20 with
  // 0x97 both give 0x2010. No other glyph can collide, because 0x20 itself is a blank.
  if (IsBlank(cell.glyph)) return static_cast<std::uint16_t>(0x2000 | (cell.attribute & 0x70));
  return static_cast<std::uint16_t>(cell.glyph << 8 | cell.attribute);
}

void AppendGlyph(std::uint8_t glyph, std::string& out) {
  AppendCp437Glyph(IsBlank(glyph) ? 0x20 : glyph, out);
}

void AppendNumber(int value, std::string& out) { out += std::to_string(value); }

void AppendCsi(int value, char final_byte, std::string& out) {
  out += "\x1b[";
  // A missing parameter means 1, so a move by one column is just ESC [ C.
  if (value != 1) AppendNumber(value, out);
  out += final_byte;
}

void AppendCup(int row, int column, std::string& out) {
  out += "\x1b[";
  // Omits what defaults to 1: row 5, column 1 gives ESC [ 5 H, and the top left corner ESC [ H.
  if (row != 1 || column != 1) AppendNumber(row, out);
  if (column != 1) {
    out += ';';
    AppendNumber(column, out);
  }
  out += 'H';  // CUP
}

void AppendColorParams(bool foreground, int vga, ColorMode mode, std::string& params) {
  if (!params.empty()) params += ';';
  if (mode == ColorMode::kTrueColor) {
    params += foreground ? "38;2;" : "48;2;";
    const Rgb& rgb = kVgaPalette[vga];
    params +=
        std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' + std::to_string(rgb.blue);
  } else if (foreground) {
    // VGA colour 1 becomes 30 + 4 = 34, and its bright partner 9 becomes 90 + 4 = 94.
    AppendNumber((vga < 8 ? 30 : 90) + kAnsiOfVga[vga & 7], params);
  } else {
    AppendNumber(40 + kAnsiOfVga[vga & 7], params);
  }
}

}  // namespace

std::string_view EnterModesSequence() { return "\x1b[?7l"; }  // DECAWM off

CursorPosition RestingCursor(const TextScreen* last, TerminalSize size) {
  CursorPosition at{std::min(TextScreen::kRows + 1, size.rows), 1};
  if (last != nullptr && last->cursor_visible()) at = last->DisplayedCursor();
  // The inner max keeps the bounds in order when a size of 0 is reported; std::clamp is undefined
  // if the upper bound is below the lower.
  return {std::clamp(at.row, 1, std::max(size.rows, 1)),
          std::clamp(at.column, 1, std::max(size.columns, 1))};
}

CursorPosition SignalRestingCursor(TerminalSize size) {
  const int rows = std::max(size.rows, 1);
  const int row = rows > TextScreen::kRows ? TextScreen::kRows : rows - 1;
  // A one-row terminal makes row 0 above, which is raised to 1 here.
  return {std::max(row, 1), std::clamp(TextScreen::kColumns, 1, std::max(size.columns, 1))};
}

// The order matters: CAN comes first so that what follows is not swallowed by an unfinished
// sequence, and the cursor is placed before it is shown.
std::string ResetSequence(CursorPosition cursor, const TerminalCapabilities& capabilities) {
  std::string out = "\x18";  // CAN: ends a sequence cut off mid-way
  out += kEndSynchronized;
  if (capabilities.character_set == CharacterSet::kAscii) out += capabilities.line_drawing.exit;
  out += "\x1b[0m";   // SGR: default colours
  out += "\x1b[?7h";  // DECAWM on
  AppendCup(cursor.row, cursor.column, out);
  out += "\x1b[?25h";  // DECTCEM: show cursor
  return out;
}

TerminalRenderer::TerminalRenderer(TerminalCapabilities capabilities, TerminalSize size)
    : capabilities_(capabilities), size_(size) {}

void TerminalRenderer::Invalidate() {
  // Clearing the cursor makes the next move an absolute one, and clearing the pen forces a full
  // SGR reset and sends enacs again. The beep count stays, so a repaint does not ring old beeps.
  shadow_valid_ = false;
  sgr_ = {};
  cursor_ = {};
}

void TerminalRenderer::Resize(TerminalSize size) {
  size_ = size;
  Invalidate();
}

int TerminalRenderer::VisibleRows() const { return std::clamp(size_.rows, 0, TextScreen::kRows); }

int TerminalRenderer::VisibleColumns() const {
  return std::clamp(size_.columns, 0, TextScreen::kColumns);
}

bool TerminalRenderer::Changed(const TextScreen& next, int row, int column) const {
  if (!shadow_valid_) return true;
  // Rows and columns count from 1, the shadow from 0: row 2, column 3 is index kColumns + 2.
  const int index = (row - 1) * TextScreen::kColumns + (column - 1);
  return VisibleKey(shadow_[index]) != VisibleKey(next.At(row, column));
}

void TerminalRenderer::Render(const TextScreen& next, std::string& out) {
  std::string body;
  const bool repaint = !shadow_valid_;
  bool cells_changed = false;
  // Looks ahead for a single change, because the cursor has to be hidden before the first cell is
  // drawn.
  for (int row = 1; row <= VisibleRows() && !cells_changed; ++row) {
    for (int column = 1; column <= VisibleColumns(); ++column) {
      if (Changed(next, row, column)) {
        cells_changed = true;
        break;
      }
    }
  }

  if (repaint && (size_.rows > TextScreen::kRows || size_.columns > TextScreen::kColumns)) {
    // The cells beyond the picture are not the show's: they keep the
    // terminal's own background.
    body += "\x1b[0m\x1b[2J";  // SGR reset, ED: erase all
    // The pen now matches the reset just sent. The -1 colours equal no VGA colour, so the first
    // cell drawn sets its own.
    sgr_ = Sgr{.known = true, .foreground = -1, .background = -1, .blink = 0, .reverse = 0};
  }
  if (cells_changed && cursor_.visible != 0) {
    body += "\x1b[?25l";  // DECTCEM: hide cursor while drawing
    cursor_.visible = 0;
  }
  for (int row = 1; row <= VisibleRows(); ++row) RenderRow(next, row, body);

  const CursorPosition shown = next.DisplayedCursor();
  const bool show_cursor =
      next.cursor_visible() && shown.row <= size_.rows && shown.column <= size_.columns;
  // A cursor outside the terminal is hidden, not moved to the edge. Drawing may have left the real
  // cursor anywhere, so it is moved back before being shown.
  if (show_cursor) {
    MoveTo(shown.row, shown.column, body);
    if (cursor_.visible != 1) body += "\x1b[?25h";  // DECTCEM: show cursor
    cursor_.visible = 1;
  } else if (cursor_.visible != 0) {
    body += "\x1b[?25l";  // DECTCEM: hide cursor
    cursor_.visible = 0;
  }

  // Several beeps since the last frame make one BEL: a count going from 3 to 5 sends a single one.
  if (next.beep_count() > beeps_sounded_) body += '\a';
  beeps_sounded_ = next.beep_count();

  // Runs even when no bytes were produced, and copies cells beyond the visible area too; Resize
  // invalidates the shadow, so those are never taken as shown.
  std::copy(next.cells().begin(), next.cells().end(), shadow_.begin());
  shadow_valid_ = true;
  if (body.empty()) return;
  out += kBeginSynchronized;
  out += body;
  out += kEndSynchronized;
}

void TerminalRenderer::RenderRow(const TextScreen& next, int row, std::string& out) {
  const int columns = VisibleColumns();
  int column = 1;
  while (column <= columns) {
    if (!Changed(next, row, column)) {
      ++column;
      continue;
    }
    int last = column;
    while (last < columns && Changed(next, row, last + 1)) ++last;

    int first = column;
    if (cursor_.row == row && cursor_.column != 0 && cursor_.column < column) {
      // Rewriting the unchanged cells in between may be cheaper than a jump.
      std::string gap;
      // A copy of the pen, since this is a trial whose bytes may be thrown away. With the cursor
      // at column 10 and the run at 12, two plain ASCII cells in the current pen cost 2 bytes
      // against 4 for ESC [ 2 C, so the run starts at 10.
      Sgr sgr = sgr_;
      EmitSpan(next, row, cursor_.column, column - 1, sgr, gap);
      if (gap.size() <= MoveSequence(row, column).size()) first = cursor_.column;
    }
    if (first == column) MoveTo(row, column, out);
    EmitSpan(next, row, first, last, sgr_, out);
    cursor_.row = row;
    // After the terminal's last column the position is recorded as unknown, so the next move on
    // this row uses no relative step.
    cursor_.column = last < size_.columns ? last + 1 : 0;  // the last column keeps the cursor
    column = last + 1;
  }
}

// Expects the cursor to be at `first` already. It changes only the pen passed in, which lets
// RenderRow measure a span without committing to it.
void TerminalRenderer::EmitSpan(const TextScreen& next, int row, int first, int last, Sgr& sgr,
                                std::string& out) const {
  int column = first;
  while (column <= last) {
    const Cell& cell = next.At(row, column);
    int run_end = column;
    while (run_end < last && VisibleKey(next.At(row, run_end + 1)) == VisibleKey(cell)) ++run_end;
    const int count = run_end - column + 1;
    const Drawn drawn = Draw(cell.glyph);
    AppendSgr(cell, drawn, sgr, out);
    if (capabilities_.character_set == CharacterSet::kAscii) {
      const LineDrawing& line_drawing = capabilities_.line_drawing;
      // An unknown set (-1) differs from both 0 and 1, so the first cell also sends enter or exit
      // explicitly.
      if (sgr.line_drawing < 0) out += line_drawing.enable;
      const int wanted = drawn.line_drawing ? 1 : 0;
      if (sgr.line_drawing != wanted) out += wanted ? line_drawing.enter : line_drawing.exit;
      sgr.line_drawing = wanted;
    }
    out += drawn.bytes;
    if (count > 1) {
      std::string rep = "\x1b[" + std::to_string(count - 1) + "b";  // REP
      // REP is used only when strictly shorter: for 6 equal ASCII cells ESC [ 5 b takes 4 bytes
      // against 5, while for 5 cells it is 4 against 4 and they are written out.
      if (MayRepeat(drawn) && rep.size() < drawn.bytes.size() * (count - 1)) {
        out += rep;
      } else {
        for (int i = 1; i < count; ++i) out += drawn.bytes;
      }
    }
    column = run_end + 1;
  }
}

TerminalRenderer::Drawn TerminalRenderer::Draw(std::uint8_t glyph) const {
  Drawn drawn;
  if (capabilities_.character_set == CharacterSet::kUtf8) {
    AppendGlyph(glyph, drawn.bytes);
    return drawn;
  }
  const AsciiGlyph ascii = AsciiGlyphOf(glyph);
  drawn.reverse = ascii.reverse;
  const std::string& pairs = capabilities_.line_drawing.pairs;
  for (std::size_t i = 0; ascii.vt100_graphic != 0 && i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == ascii.vt100_graphic && static_cast<unsigned char>(pairs[i + 1]) < 0x80) {
      drawn.bytes = pairs.substr(i + 1, 1);
      drawn.line_drawing = true;
      return drawn;
    }
  }
  drawn.bytes = std::string(1, ascii.stand_in);
  return drawn;
}

bool TerminalRenderer::MayRepeat(const Drawn& glyph) const {
  switch (capabilities_.repeat) {
    case RepeatPolicy::kOff:
      return false;
    case RepeatPolicy::kAfterAscii:
      // Line drawing is ASCII by its bytes only; what a terminal repeats of it is its own affair.
      return glyph.bytes.size() == 1 && static_cast<unsigned char>(glyph.bytes[0]) < 0x80 &&
             !glyph.line_drawing;
    case RepeatPolicy::kAll:
      return true;
  }
  return false;
}

std::string TerminalRenderer::MoveSequence(int row, int column) const {
  std::string best;
  AppendCup(row, column, best);
  auto consider = [&best](std::string candidate) {
    // Only a strictly shorter candidate replaces CUP, so on a tie the one considered first stays.
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (cursor_.row == row) {
    if (cursor_.column == column) return {};
    if (column == 1) consider("\r");
    if (cursor_.column != 0 && column > cursor_.column) {
      std::string cuf;
      AppendCsi(column - cursor_.column, 'C', cuf);  // CUF
      consider(cuf);
    }
    if (cursor_.column != 0 && column < cursor_.column) {
      std::string cub;
      AppendCsi(cursor_.column - column, 'D', cub);  // CUB
      consider(cub);
    }
    std::string cha;
    AppendCsi(column, 'G', cha);  // CHA
    // The check against size_.rows matters: a line feed on the bottom row would scroll the
    // picture.
    consider(cha);
  } else if (cursor_.row != 0 && row == cursor_.row + 1 && column == 1 && row <= size_.rows) {
    consider("\r\n");
  }
  return best;
}

void TerminalRenderer::MoveTo(int row, int column, std::string& out) {
  out += MoveSequence(row, column);
  cursor_.row = row;
  cursor_.column = column;
}

void TerminalRenderer::AppendSgr(const Cell& cell, const Drawn& drawn, Sgr& sgr,
                                 std::string& out) const {
  std::string params;
  if (!sgr.known) {
    params = "0";
    // SGR 0 does not touch the character set, so line_drawing is carried over.
    sgr = Sgr{.known = true,
              .foreground = -1,
              .background = -1,
              .blink = 0,
              .reverse = 0,
              .line_drawing = sgr.line_drawing};
  }
  // Blink only where it can be seen: some terminals show it as a bright
  // background, which on a blank marks a cell that shows nothing blinking,
  // and which would hide ink of the bright background's colour.
  const bool blank = IsBlank(cell.glyph);
  // Foreground 12 on background 4 is such a case: the brightened background would be 12 as well.
  const bool ink_hidden = capabilities_.blink == BlinkShown::kBrightBackground &&
                          Foreground(cell.attribute) == Background(cell.attribute) + 8;
  const int blink = !blank && Blinks(cell.attribute) && !ink_hidden ? 1 : 0;
  if (sgr.blink != blink) {
    if (!params.empty()) params += ';';
    params += blink ? "5" : "25";
    sgr.blink = blink;
  }
  const int reverse = drawn.reverse ? 1 : 0;
  if (sgr.reverse != reverse) {
    if (!params.empty()) params += ';';
    params += reverse ? "7" : "27";
    sgr.reverse = reverse;
  }
  // A plain blank leaves the foreground alone, and the pen keeps the old value because that is
  // what the terminal still has. Reversed, the foreground fills the cell and must be right.
  if ((!blank || reverse == 1) && sgr.foreground != Foreground(cell.attribute)) {
    sgr.foreground = Foreground(cell.attribute);
    AppendColorParams(true, sgr.foreground, capabilities_.color_mode, params);
  }
  if (sgr.background != Background(cell.attribute)) {
    sgr.background = Background(cell.attribute);
    AppendColorParams(false, sgr.background, capabilities_.color_mode, params);
  }
  // ESC [ m with no parameters means a full reset, so an unchanged pen must send nothing.
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';  // SGR
}

}  // namespace dawn
