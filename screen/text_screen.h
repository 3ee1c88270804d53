#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace dawn {

// The one error the text screen reports: an argument out of range.
class IllegalFunctionCall : public std::runtime_error {
 public:
  IllegalFunctionCall() : std::runtime_error("Illegal function call") {}
};

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
struct Cell {
  std::uint8_t glyph = 0x20;      // code page 437 byte
  std::uint8_t attribute = 0x07;  // light grey on black
  friend bool operator==(const Cell&, const Cell&) = default;
};

constexpr int Foreground(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int Background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
constexpr bool Blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

struct CursorPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// The 80x25 colour text screen: cells, current attribute, cursor. Pure state;
// showing it somewhere is the renderer's business.
class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kWindowRows = 24;  // rows 1-24 scroll; row 25 never does
  static constexpr std::uint8_t kStartAttribute = 0x07;
  static constexpr int kStartCursorStart = 6;
  static constexpr int kStartCursorStop = 7;

  TextScreen();

  // foreground 0-31 (16-31: blinking, colour less 16), background 0-15 (kept mod 8).
  void SetColor(int foreground, int background);
  // Every argument is optional; an omitted one keeps its value. A start scan
  // line without a stop sets both; a stop without a start is an error.
  void Locate(std::optional<int> row, std::optional<int> column,
              std::optional<int> cursor = std::nullopt, std::optional<int> start = std::nullopt,
              std::optional<int> stop = std::nullopt);
  void PrintText(std::string_view text);
  void ClearScreen();

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  std::span<const Cell, kRows * kColumns> cells() const { return cells_; }
  std::uint8_t attribute() const { return attribute_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }  // 81: the row has just been filled
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_start() const { return cursor_start_; }
  int cursor_stop() const { return cursor_stop_; }
  // Where the cursor shows: column 81 shows at column 1 of the next row.
  CursorPosition DisplayedCursor() const;
  // Beeps (byte 07h) printed so far; the host sounds the new ones.
  std::uint64_t beep_count() const { return beep_count_; }

 private:
  static constexpr int Index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void PutGlyph(std::uint8_t glyph);
  void LineBreak();
  void ScrollWindow();
  void BlankRow(int row);

  std::array<Cell, kRows * kColumns> cells_{};
  std::uint8_t attribute_ = kStartAttribute;
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = false;
  int cursor_start_ = kStartCursorStart;
  int cursor_stop_ = kStartCursorStop;
  std::uint64_t beep_count_ = 0;
};

// Whether a terminal showing one shows the other: the same cells and the same
// cursor, where the cursor shows.
bool SameScreen(const TextScreen& a, const TextScreen& b);

}  // namespace dawn
