#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/scene.h"
#include "screen/text_screen.h"
#include "screen/utf8.h"

namespace dawn {

// One cell as a scene paints it: foreground 0-31 (16-31 blinking), background 0-7.
struct SceneCell {
  std::uint8_t glyph = 0x20;
  int foreground = 7;
  int background = 0;
  friend bool operator==(const SceneCell&, const SceneCell&) = default;
};

using SceneRow = std::array<SceneCell, TextScreen::kColumns>;

// Every fault a scene sheet can find has a function of its own, which throws
// SceneDataError with a message. None of them is constexpr: a sheet built in
// a constant expression stops at the call, and the compiler's error names the
// function, so that the fault shows in the build log in these words.
namespace scene_fault {
[[noreturn]] void SpanOutsideRows1To24(int first_row, int last_row);
[[noreturn]] void RowOutsideTheSpan(int row);
[[noreturn]] void RowNotGiven(int row);
[[noreturn]] void RowGivenTwice(int row);
[[noreturn]] void BlocksDifferInLength(std::size_t picture_lines, std::size_t colour_lines);
[[noreturn]] void MalformedLine(std::string_view line);
[[noreturn]] void BlocksListOtherRows(int picture_row, int colour_row);
[[noreturn]] void PictureLineNotUtf8(int row, int column);
[[noreturn]] void PictureLineShorterThan80Cells(int row);
[[noreturn]] void PictureLineLongerThan80Cells(int row);
[[noreturn]] void GlyphOutsideTheLegend(int row, int column);
[[noreturn]] void ColourLineNot80Cells(int row);
[[noreturn]] void ColourNotALowercaseHexDigit(int row, int column);
[[noreturn]] void EmptyRowRange(int first_row, int last_row);
[[noreturn]] void RowNotInTheOwnBlocks(int row);
[[noreturn]] void ColumnsOutside1To80(int first_column, int last_column);
[[noreturn]] void BlinkingTwice(int row, int column);
[[noreturn]] void BackgroundOutside0To7(int background);
}  // namespace scene_fault

// The code page 437 byte of a glyph that the scenes use (the legend of the
// scene pictures: printable ASCII, the sky light, shades, blocks and box
// lines); nullopt for any other character.
constexpr std::optional<std::uint8_t> Cp437FromGlyph(char32_t glyph);

// A line of a picture or colour block, "07|<80 cells>|", cut into its row
// number and its cells.
struct SceneLine {
  int row = 0;
  std::string_view cells;
};
constexpr SceneLine SplitSceneLine(std::string_view line);

// Reads a picture line and the colour line of the same row into cells, on
// background 0. Picture lines hold the cells as the Unicode characters of
// their code page 437 glyphs, in UTF-8; colour lines one lowercase hex digit
// per cell.
constexpr void ReadSceneLines(std::string_view picture, std::string_view colours, SceneRow& cells);

// The cells of a scene's span, written the way the scenes are drawn up: a
// picture block and a colour block (ReadSceneLines), rows taken over from
// another scene, and the blinking cells and backgrounds listed after the
// blocks. Every method calls a scene_fault function on data that do not fit.
// All of it is constexpr, so that a scene file can build its own blocks and
// lists in a static_assert (BuiltWithoutFault) with the very code that builds
// them at run time.
class SceneSheet {
 public:
  constexpr explicit SceneSheet(RowSpan rows);

  // Both blocks list the same rows in the same order.
  constexpr SceneSheet& Rows(std::span<const std::string_view> picture,
                             std::span<const std::string_view> colours);
  // Rows first-last are the other scene's rows in every respect.
  constexpr SceneSheet& RowsAsIn(int first, int last, const SceneSheet& other);
  // Apply to rows given in this sheet's own blocks only.
  constexpr SceneSheet& Blinking(int row, int first_column, int last_column);
  constexpr SceneSheet& Background(int row, int first_column, int last_column, int background);

  constexpr RowSpan rows() const { return rows_; }
  constexpr bool has_row(int row) const;
  // A row outside the span or not yet given is a fault.
  constexpr const SceneRow& Row(int row) const;
  constexpr const SceneCell& At(int row, int column) const { return Row(row)[column - 1]; }

 private:
  enum class Origin : std::uint8_t { kMissing, kOwnBlocks, kOtherScene };
  constexpr std::size_t IndexOf(int row) const;
  constexpr SceneRow& OwnRow(int row, int first_column, int last_column);

  // Fixed arrays, not vectors: a sheet spans at most the window's rows, and
  // libc++ before 15 (emscripten's, for the web page) has no constexpr vector.
  RowSpan rows_;
  std::array<SceneRow, TextScreen::kWindowRows> cells_{};
  std::array<Origin, TextScreen::kWindowRows> origins_{};
};

// For a static_assert in each scene file over the sheet of its own blocks and
// lists: a fault found while building it fails the build.
consteval bool BuiltWithoutFault(const SceneSheet&) { return true; }

// The scene of a complete sheet: its runs are the maximal stretches of cells
// with equal foreground and background, read row by row from the span's first
// cell, with a one-second pause after each cell of pause_after (which must
// end a run).
// Throws SceneDataError when a row is missing or the result breaks a rule of
// Scene.
Scene SceneFromSheet(std::string name, const SceneSheet& sheet, std::optional<CursorPosition> start,
                     std::span<const CursorPosition> pause_after = {});

namespace scene_sheet_internal {

struct GlyphCode {
  char32_t glyph;
  std::uint8_t code;
};

inline constexpr GlyphCode kLegend[] = {
    {U'☼', 0x0F}, {U'░', 0xB0}, {U'▒', 0xB1}, {U'▓', 0xB2}, {U'█', 0xDB}, {U'▄', 0xDC},
    {U'▐', 0xDE}, {U'▌', 0xDD}, {U'╔', 0xC9}, {U'╗', 0xBB}, {U'╚', 0xC8}, {U'╝', 0xBC},
    {U'═', 0xCD}, {U'║', 0xBA}, {U'─', 0xC4}, {U'│', 0xB3}, {U'┌', 0xDA}, {U'┐', 0xBF},
    {U'└', 0xC0}, {U'┘', 0xD9}, {U'┬', 0xC2}, {U'┴', 0xC1}, {U'╓', 0xD6}, {U'╖', 0xB7},
    {U'╙', 0xD3}, {U'╜', 0xBD}, {U'╢', 0xB6},
};

// Every glyph of the legend but the sky light lies in U+2500-U+259F. A table
// over that range, zero where the legend has no glyph, keeps reading a
// picture at compile time well within the compilers' evaluation limits.
inline constexpr char32_t kBoxRangeFirst = U'\u2500';
inline constexpr auto kBoxRangeCodes = [] {
  std::array<std::uint8_t, 0xA0> codes{};
  for (const GlyphCode& entry : kLegend) {
    if (entry.glyph >= kBoxRangeFirst && entry.glyph - kBoxRangeFirst < codes.size()) {
      codes[entry.glyph - kBoxRangeFirst] = entry.code;
    }
  }
  return codes;
}();

// What TakeCodePoint gives for a malformed sequence: no code point.
inline constexpr char32_t kNotUtf8 = 0x110000;

// Decodes the UTF-8 sequence at text[at] and moves at past it.
constexpr char32_t TakeCodePoint(std::string_view text, std::size_t& at) {
  const Utf8Char read = DecodeUtf8(text.substr(at));
  if (read.length == 0) return kNotUtf8;
  at += read.length;
  return read.code_point;
}

// Cp437FromGlyph with 0 for a glyph outside the legend (0 is no glyph of it).
constexpr std::uint8_t LegendCode(char32_t glyph) {
  if (glyph >= 0x20 && glyph <= 0x7E) return static_cast<std::uint8_t>(glyph);
  if (glyph >= kBoxRangeFirst && glyph - kBoxRangeFirst < kBoxRangeCodes.size()) {
    return kBoxRangeCodes[glyph - kBoxRangeFirst];
  }
  for (const GlyphCode& entry : kLegend) {
    if (entry.glyph == glyph) return entry.code;
  }
  return 0;
}

constexpr int HexDigit(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace scene_sheet_internal

constexpr std::optional<std::uint8_t> Cp437FromGlyph(char32_t glyph) {
  const std::uint8_t code = scene_sheet_internal::LegendCode(glyph);
  if (code == 0) return std::nullopt;
  return code;
}

constexpr SceneLine SplitSceneLine(std::string_view line) {
  if (line.size() < 4 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9' ||
      line[2] != '|' || line.back() != '|') {
    scene_fault::MalformedLine(line);
  }
  return {(line[0] - '0') * 10 + (line[1] - '0'), line.substr(3, line.size() - 4)};
}

constexpr void ReadSceneLines(std::string_view picture, std::string_view colours, SceneRow& cells) {
  const auto [row, glyphs] = SplitSceneLine(picture);
  const auto [colour_row, digits] = SplitSceneLine(colours);
  if (colour_row != row) scene_fault::BlocksListOtherRows(row, colour_row);
  if (digits.size() != TextScreen::kColumns) scene_fault::ColourLineNot80Cells(row);
  std::size_t at = 0;
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    if (at == glyphs.size()) scene_fault::PictureLineShorterThan80Cells(row);
    const char32_t code_point = scene_sheet_internal::TakeCodePoint(glyphs, at);
    if (code_point == scene_sheet_internal::kNotUtf8) scene_fault::PictureLineNotUtf8(row, column);
    const std::uint8_t code = scene_sheet_internal::LegendCode(code_point);
    if (code == 0) scene_fault::GlyphOutsideTheLegend(row, column);
    const int foreground = scene_sheet_internal::HexDigit(digits[column - 1]);
    if (foreground < 0) scene_fault::ColourNotALowercaseHexDigit(row, column);
    cells[column - 1] = SceneCell{code, foreground, 0};
  }
  if (at != glyphs.size()) scene_fault::PictureLineLongerThan80Cells(row);
}

constexpr SceneSheet::SceneSheet(RowSpan rows) : rows_(rows) {
  if (rows.first < 1 || rows.first > rows.last || rows.last > TextScreen::kWindowRows) {
    scene_fault::SpanOutsideRows1To24(rows.first, rows.last);
  }
}

constexpr std::size_t SceneSheet::IndexOf(int row) const {
  if (row < rows_.first || row > rows_.last) scene_fault::RowOutsideTheSpan(row);
  return static_cast<std::size_t>(row - rows_.first);
}

constexpr bool SceneSheet::has_row(int row) const {
  return row >= rows_.first && row <= rows_.last && origins_[IndexOf(row)] != Origin::kMissing;
}

constexpr const SceneRow& SceneSheet::Row(int row) const {
  const std::size_t index = IndexOf(row);
  if (origins_[index] == Origin::kMissing) scene_fault::RowNotGiven(row);
  return cells_[index];
}

constexpr SceneSheet& SceneSheet::Rows(std::span<const std::string_view> picture,
                                       std::span<const std::string_view> colours) {
  if (picture.size() != colours.size()) {
    scene_fault::BlocksDifferInLength(picture.size(), colours.size());
  }
  for (std::size_t line = 0; line < picture.size(); ++line) {
    const int row = SplitSceneLine(picture[line]).row;
    const std::size_t index = IndexOf(row);
    if (origins_[index] != Origin::kMissing) scene_fault::RowGivenTwice(row);
    ReadSceneLines(picture[line], colours[line], cells_[index]);
    origins_[index] = Origin::kOwnBlocks;
  }
  return *this;
}

constexpr SceneSheet& SceneSheet::RowsAsIn(int first, int last, const SceneSheet& other) {
  if (first > last) scene_fault::EmptyRowRange(first, last);
  for (int row = first; row <= last; ++row) {
    const std::size_t index = IndexOf(row);
    if (origins_[index] != Origin::kMissing) scene_fault::RowGivenTwice(row);
    cells_[index] = other.Row(row);
    origins_[index] = Origin::kOtherScene;
  }
  return *this;
}

constexpr SceneRow& SceneSheet::OwnRow(int row, int first_column, int last_column) {
  const std::size_t index = IndexOf(row);
  if (origins_[index] != Origin::kOwnBlocks) scene_fault::RowNotInTheOwnBlocks(row);
  if (first_column < 1 || first_column > last_column || last_column > TextScreen::kColumns) {
    scene_fault::ColumnsOutside1To80(first_column, last_column);
  }
  return cells_[index];
}

constexpr SceneSheet& SceneSheet::Blinking(int row, int first_column, int last_column) {
  SceneRow& cells = OwnRow(row, first_column, last_column);
  for (int column = first_column; column <= last_column; ++column) {
    SceneCell& cell = cells[column - 1];
    if (cell.foreground >= 16) scene_fault::BlinkingTwice(row, column);
    cell.foreground += 16;
  }
  return *this;
}

constexpr SceneSheet& SceneSheet::Background(int row, int first_column, int last_column,
                                             int background) {
  if (background < 0 || background > 7) scene_fault::BackgroundOutside0To7(background);
  SceneRow& cells = OwnRow(row, first_column, last_column);
  for (int column = first_column; column <= last_column; ++column) {
    cells[column - 1].background = background;
  }
  return *this;
}

}  // namespace dawn
