#include "scenes/scene_sheet.h"

#include <algorithm>
#include <utility>

namespace dawn {
namespace {

struct GlyphCode {
  char32_t glyph;
  std::uint8_t code;
};

constexpr GlyphCode kLegend[] = {
    {U'☼', 0x0F}, {U'░', 0xB0}, {U'▒', 0xB1}, {U'▓', 0xB2}, {U'█', 0xDB}, {U'▄', 0xDC},
    {U'▐', 0xDE}, {U'▌', 0xDD}, {U'╔', 0xC9}, {U'╗', 0xBB}, {U'╚', 0xC8}, {U'╝', 0xBC},
    {U'═', 0xCD}, {U'║', 0xBA}, {U'─', 0xC4}, {U'│', 0xB3}, {U'┌', 0xDA}, {U'┐', 0xBF},
    {U'└', 0xC0}, {U'┘', 0xD9}, {U'┬', 0xC2}, {U'┴', 0xC1}, {U'╓', 0xD6}, {U'╖', 0xB7},
    {U'╙', 0xD3}, {U'╜', 0xBD}, {U'╢', 0xB6},
};

[[noreturn]] void Fail(const std::string& what) { throw SceneDataError(what); }

// Decodes one UTF-8 sequence at the front of text; nullopt if malformed.
std::optional<char32_t> TakeCodePoint(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text.front());
  int length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() < static_cast<std::size_t>(length)) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  text.remove_prefix(length);
  return value;
}

// Splits "NN|<cells>|" into the row number and the cells.
std::pair<int, std::string_view> SplitLine(std::string_view line) {
  if (line.size() < 4 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9' ||
      line[2] != '|' || line.back() != '|') {
    Fail("malformed scene line: " + std::string(line));
  }
  return {(line[0] - '0') * 10 + (line[1] - '0'), line.substr(3, line.size() - 4)};
}

int HexDigit(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::uint8_t> Cp437FromGlyph(char32_t glyph) {
  if (glyph >= 0x20 && glyph <= 0x7E) return static_cast<std::uint8_t>(glyph);
  const auto* found =
      std::find_if(std::begin(kLegend), std::end(kLegend),
                   [glyph](const GlyphCode& entry) { return entry.glyph == glyph; });
  if (found == std::end(kLegend)) return std::nullopt;
  return found->code;
}

SceneSheet::SceneSheet(RowSpan rows)
    : rows_(rows),
      cells_(static_cast<std::size_t>(std::max(rows.count(), 0))),
      origins_(cells_.size(), Origin::kMissing) {
  if (rows.first < 1 || rows.first > rows.last || rows.last > TextScreen::kWindowRows) {
    Fail("scene span must lie within rows 1-24");
  }
}

std::size_t SceneSheet::IndexOf(int row) const {
  if (row < rows_.first || row > rows_.last) {
    Fail("row " + std::to_string(row) + " lies outside the scene's span");
  }
  return static_cast<std::size_t>(row - rows_.first);
}

bool SceneSheet::has_row(int row) const {
  return row >= rows_.first && row <= rows_.last && origins_[IndexOf(row)] != Origin::kMissing;
}

const SceneRow& SceneSheet::Row(int row) const {
  const std::size_t index = IndexOf(row);
  if (origins_[index] == Origin::kMissing) Fail("row " + std::to_string(row) + " is not given");
  return cells_[index];
}

SceneSheet& SceneSheet::Rows(std::span<const std::string_view> picture,
                             std::span<const std::string_view> colours) {
  if (picture.size() != colours.size()) Fail("picture and colour blocks differ in rows");
  for (std::size_t line = 0; line < picture.size(); ++line) {
    auto [row, glyphs] = SplitLine(picture[line]);
    const auto [colour_row, digits] = SplitLine(colours[line]);
    const std::string where = "row " + std::to_string(row);
    if (colour_row != row) Fail(where + ": picture and colour blocks list other rows");
    const std::size_t index = IndexOf(row);
    if (origins_[index] != Origin::kMissing) Fail(where + " is given twice");
    if (digits.size() != TextScreen::kColumns) Fail(where + ": colour line is not 80 cells");

    SceneRow& cells = cells_[index];
    for (int column = 0; column < TextScreen::kColumns; ++column) {
      if (glyphs.empty()) Fail(where + ": picture line is shorter than 80 cells");
      const auto code_point = TakeCodePoint(glyphs);
      if (!code_point) Fail(where + ": picture line is not UTF-8");
      const auto code = Cp437FromGlyph(*code_point);
      if (!code) Fail(where + ": glyph outside the legend");
      const int foreground = HexDigit(digits[column]);
      if (foreground < 0) Fail(where + ": colour is not a lowercase hex digit");
      cells[column] = SceneCell{*code, foreground, 0};
    }
    if (!glyphs.empty()) Fail(where + ": picture line is longer than 80 cells");
    origins_[index] = Origin::kOwnBlocks;
  }
  return *this;
}

SceneSheet& SceneSheet::RowsAsIn(int first, int last, const SceneSheet& other) {
  if (first > last) Fail("empty row range");
  for (int row = first; row <= last; ++row) {
    const std::size_t index = IndexOf(row);
    if (origins_[index] != Origin::kMissing) Fail("row " + std::to_string(row) + " given twice");
    cells_[index] = other.Row(row);
    origins_[index] = Origin::kOtherScene;
  }
  return *this;
}

SceneRow& SceneSheet::OwnRow(int row, int first_column, int last_column) {
  const std::size_t index = IndexOf(row);
  if (origins_[index] != Origin::kOwnBlocks) {
    Fail("row " + std::to_string(row) + " is not given in the scene's own blocks");
  }
  if (first_column < 1 || first_column > last_column || last_column > TextScreen::kColumns) {
    Fail("column range out of 1-80");
  }
  return cells_[index];
}

SceneSheet& SceneSheet::Blinking(int row, int first_column, int last_column) {
  SceneRow& cells = OwnRow(row, first_column, last_column);
  for (int column = first_column; column <= last_column; ++column) {
    SceneCell& cell = cells[column - 1];
    if (cell.foreground >= 16) Fail("cell listed as blinking twice");
    cell.foreground += 16;
  }
  return *this;
}

SceneSheet& SceneSheet::Background(int row, int first_column, int last_column, int background) {
  if (background < 0 || background > 7) Fail("background out of 0-7");
  SceneRow& cells = OwnRow(row, first_column, last_column);
  for (int column = first_column; column <= last_column; ++column) {
    cells[column - 1].background = background;
  }
  return *this;
}

Scene SceneFromSheet(std::string name, const SceneSheet& sheet, std::optional<CursorPosition> start,
                     std::span<const CursorPosition> pause_after) {
  const RowSpan rows = sheet.rows();
  for (int row = rows.first; row <= rows.last; ++row) {
    if (!sheet.has_row(row)) Fail("scene " + name + ": row " + std::to_string(row) + " missing");
  }
  for (const CursorPosition& cell : pause_after) {
    if (cell.column < 1 || cell.column > TextScreen::kColumns || !sheet.has_row(cell.row)) {
      Fail("scene " + name + ": pause cell outside the span");
    }
  }

  std::vector<SceneItem> items;
  ColorRun run;
  bool pause_pending = false;
  for (int row = rows.first; row <= rows.last; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const SceneCell& cell = sheet.At(row, column);
      const bool new_colours =
          cell.foreground != run.foreground || cell.background != run.background;
      if (pause_pending && !new_colours) {
        Fail("scene " + name + ": a pause cell does not end a run");
      }
      if (!run.text.empty() && new_colours) {
        items.emplace_back(std::move(run));
        run = ColorRun{};
      }
      if (pause_pending) items.emplace_back(PausePoint{1});
      pause_pending = false;
      run.foreground = cell.foreground;
      run.background = cell.background;
      run.text.push_back(static_cast<char>(cell.glyph));
      pause_pending = std::find(pause_after.begin(), pause_after.end(),
                                CursorPosition{row, column}) != pause_after.end();
    }
  }
  items.emplace_back(std::move(run));
  if (pause_pending) items.emplace_back(PausePoint{1});
  return Scene(std::move(name), rows, start, std::move(items));
}

}  // namespace dawn
