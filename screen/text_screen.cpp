/*
 * Holds the state of an 80x25 text screen and changes it as bytes are printed. PrintText turns
 * control bytes into cursor moves and hands the others to PutGlyph, which writes a cell and steps
 * right. Column 81 is a wrap still to come: the row is full, but the line break waits for the next
 * glyph, so filling row 24 does not scroll by itself. Range checks come before any assignment, so
 * a call that throws leaves the screen as it was.
 */
#include "screen/text_screen.h"

#include <algorithm>

namespace dawn {
namespace {

void Require(bool in_range) {
  if (!in_range) throw IllegalFunctionCall();
}

bool InRange(const std::optional<int>& value, int low, int high) {
  return !value || (*value >= low && *value <= high);
}

constexpr std::uint8_t kBeep = 0x07;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kHome = 0x0B;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kCursorRight = 0x1C;
constexpr std::uint8_t kCursorLeft = 0x1D;
constexpr std::uint8_t kCursorUp = 0x1E;
constexpr std::uint8_t kCursorDown = 0x1F;

}  // namespace

TextScreen::TextScreen() { cells_.fill(Cell{0x20, kStartAttribute}); }

void TextScreen::SetColor(int foreground, int background) {
  Require(foreground >= 0 && foreground <= 31);
  Require(background >= 0 && background <= 15);
  // Foreground 20 on background 9 gives 0x80 + 16 * 1 + 4 = 0x94: blinking, colour 4 on colour 1.
  attribute_ = static_cast<std::uint8_t>((foreground >= 16 ? 0x80 : 0) + 16 * (background % 8) +
                                         foreground % 16);
}

void TextScreen::Locate(std::optional<int> row, std::optional<int> column,
                        std::optional<int> cursor, std::optional<int> start,
                        std::optional<int> stop) {
  Require(InRange(row, 1, kRows) && InRange(column, 1, kColumns) && InRange(cursor, 0, 1) &&
          InRange(start, 0, 31) && InRange(stop, 0, 31));
  Require(start.has_value() || !stop.has_value());
  if (row) row_ = *row;
  if (column) column_ = *column;
  if (cursor) cursor_visible_ = *cursor == 1;
  if (start) {
    cursor_start_ = *start;
    cursor_stop_ = stop.value_or(*start);
  }
}

void TextScreen::PrintText(std::string_view text) {
  // A text too long for the rest of its row starts on a new one: at column 75, six bytes fit and
  // seven break first. Control bytes count towards the length too.
  if (column_ != 1 && static_cast<int>(text.size()) > 81 - column_) LineBreak();
  for (char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    switch (byte) {
      case kBeep:
        ++beep_count_;
        break;
      case kTab:
        if (column_ > kColumns) LineBreak();
        // Writes at least one blank, then stops at column 9, 17 and so on: from column 9 it goes
        // to 17, from 75 to the pending column 81.
        do {
          PutGlyph(0x20);
        } while ((column_ - 1) % 8 != 0);
        break;
      case kLineFeed:
      case kCarriageReturn:
        LineBreak();
        break;
      case kHome:
        row_ = 1;
        column_ = 1;
        break;
      case kFormFeed:
        ClearScreen();
        break;
      case kCursorRight:
        if (column_ < kColumns) {
          ++column_;
        } else if (row_ < kWindowRows) {
          ++row_;
          column_ = 1;
        }
        break;
      case kCursorLeft:
        if (column_ > kColumns) {
          column_ = kColumns;
        } else if (column_ > 1) {
          --column_;
        } else if (row_ > 1) {
          row_ = std::min(row_, kWindowRows + 1) - 1;
          column_ = kColumns;
        }
        break;
      case kCursorUp:
        if (row_ > 1) row_ = std::min(row_ - 1, kWindowRows);
        break;
      case kCursorDown:
        if (row_ < kWindowRows) ++row_;
        break;
      default:
        PutGlyph(byte);
        break;
    }
  }
}

void TextScreen::ClearScreen() {
  cells_.fill(Cell{0x20, attribute_});
  row_ = 1;
  column_ = 1;
}

CursorPosition TextScreen::DisplayedCursor() const {
  if (column_ <= kColumns) return {row_, column_};
  // A full row 25 has no row below it, so its cursor shows at column 1 of row 25 itself.
  return {std::min(row_ + 1, kRows), 1};
}

void TextScreen::PutGlyph(std::uint8_t glyph) {
  if (column_ > kColumns) LineBreak();
  cells_[Index(row_, column_)] = Cell{glyph, attribute_};
  ++column_;
}

void TextScreen::LineBreak() {
  column_ = 1;
  // Row 25 lies outside the scrolling window, so a break there also scrolls rows 1-24 and goes on
  // in row 24.
  if (row_ >= kWindowRows) {
    row_ = kWindowRows;
    ScrollWindow();
  } else {
    ++row_;
  }
}

void TextScreen::ScrollWindow() {
  // Rows 2-24 move up one. The ranges overlap, but the target starts before the source, which
  // std::copy allows.
  std::copy(cells_.begin() + kColumns, cells_.begin() + Index(kWindowRows + 1, 1), cells_.begin());
  BlankRow(kWindowRows);
}

void TextScreen::BlankRow(int row) {
  std::fill_n(cells_.begin() + Index(row, 1), kColumns, Cell{0x20, attribute_});
}

bool SameScreen(const TextScreen& a, const TextScreen& b) {
  return std::equal(a.cells().begin(), a.cells().end(), b.cells().begin()) &&
         a.cursor_visible() == b.cursor_visible() &&
         (!a.cursor_visible() || a.DisplayedCursor() == b.DisplayedCursor());
}

}  // namespace dawn
