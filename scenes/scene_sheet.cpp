/*
 * Turns a grid of cells into the run-and-pause list of a Scene, and holds the throwing functions
 * behind the grid's own checks. SceneFromSheet first makes sure that no row is missing and that
 * the pause cells lie inside the span. It then reads the cells row by row, gathers equal colours
 * into one run and closes it when the colours change. The finished list goes to Scene's
 * constructor, which applies its rules last.
 */
#include "scenes/scene_sheet.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace dawn {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw SceneDataError(what); }

std::string RowText(int row) { return "row " + std::to_string(row); }

std::string CellText(int row, int column) {
  return RowText(row) + ", column " + std::to_string(column);
}

}  // namespace

namespace scene_fault {

void SpanOutsideRows1To24(int first_row, int last_row) {
  Fail("scene span " + std::to_string(first_row) + "-" + std::to_string(last_row) +
       " must lie within rows 1-24");
}
void RowOutsideTheSpan(int row) { Fail(RowText(row) + " lies outside the scene's span"); }
void RowNotGiven(int row) { Fail(RowText(row) + " is not given"); }
void RowGivenTwice(int row) { Fail(RowText(row) + " is given twice"); }
void BlocksDifferInLength(std::size_t picture_lines, std::size_t colour_lines) {
  Fail("picture block has " + std::to_string(picture_lines) + " rows, colour block " +
       std::to_string(colour_lines));
}
// Quotes the whole line, since a line that cannot be split has no row number to report.
void MalformedLine(std::string_view line) { Fail("malformed scene line: " + std::string(line)); }
void BlocksListOtherRows(int picture_row, int colour_row) {
  Fail("picture block lists " + RowText(picture_row) + " where the colour block lists " +
       RowText(colour_row));
}
// The column counts cells, not bytes: a box glyph takes three bytes of the line but one column.
void PictureLineNotUtf8(int row, int column) {
  Fail(CellText(row, column) + ": picture line is not UTF-8");
}
void PictureLineShorterThan80Cells(int row) {
  Fail(RowText(row) + ": picture line is shorter than 80 cells");
}
void PictureLineLongerThan80Cells(int row) {
  Fail(RowText(row) + ": picture line is longer than 80 cells");
}
void GlyphOutsideTheLegend(int row, int column) {
  Fail(CellText(row, column) + ": glyph outside the legend");
}
void ColourLineNot80Cells(int row) { Fail(RowText(row) + ": colour line is not 80 cells"); }
void ColourNotALowercaseHexDigit(int row, int column) {
  Fail(CellText(row, column) + ": colour is not a lowercase hex digit");
}
void EmptyRowRange(int first_row, int last_row) {
  Fail("empty row range " + std::to_string(first_row) + "-" + std::to_string(last_row));
}
void RowNotInTheOwnBlocks(int row) {
  Fail(RowText(row) + " is not given in the scene's own blocks");
}
void ColumnsOutside1To80(int first_column, int last_column) {
  Fail("column range " + std::to_string(first_column) + "-" + std::to_string(last_column) +
       " out of 1-80");
}
void BlinkingTwice(int row, int column) {
  Fail(CellText(row, column) + " is listed as blinking twice");
}
void BackgroundOutside0To7(int background) {
  Fail("background " + std::to_string(background) + " out of 0-7");
}

}  // namespace scene_fault

Scene SceneFromSheet(std::string name, const SceneSheet& sheet, std::optional<CursorPosition> start,
                     std::span<const CursorPosition> pause_after) {
  const RowSpan rows = sheet.rows();
  for (int row = rows.first; row <= rows.last; ++row) {
    if (!sheet.has_row(row)) Fail("scene " + name + ": row " + std::to_string(row) + " missing");
  }
  // A cell outside the span would match nothing in the loop below, and its pause would be lost
  // silently.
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
      // A pause inside a run would split it into two runs of the same colours, which Scene
      // rejects.
      if (pause_pending && !new_colours) {
        Fail("scene " + name + ": a pause cell does not end a run");
      }
      // The end of a row does not close a run, so one run can cross into the next row. The text is
      // empty only at the very first cell, where no run is open yet.
      if (!run.text.empty() && new_colours) {
        items.emplace_back(std::move(run));
        // A moved-from string has no promised content, so the next run starts from a fresh object.
        run = ColorRun{};
      }
      if (pause_pending) items.emplace_back(PausePoint{1});
      pause_pending = false;
      run.foreground = cell.foreground;
      run.background = cell.background;
      run.text.push_back(static_cast<char>(cell.glyph));
      // Only the presence of the cell counts: listing it twice still gives one pause.
      pause_pending = std::find(pause_after.begin(), pause_after.end(),
                                CursorPosition{row, column}) != pause_after.end();
    }
  }
  items.emplace_back(std::move(run));
  // Reached when a pause follows the span's last cell; Scene then throws, as its last item must be
  // a run.
  if (pause_pending) items.emplace_back(PausePoint{1});
  return Scene(std::move(name), rows, start, std::move(items));
}

}  // namespace dawn
