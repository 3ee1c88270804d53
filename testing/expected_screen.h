/*
 * Composes the picture a text screen should hold, cell by cell from scene sheets, and reports
 * where a real screen differs from it. A new screen is blank; sheets are painted over it, and a
 * later paint replaces the cells it covers. The comparison takes in all cells, so those that no
 * sheet painted must still be as they started.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "scenes/scene_sheet.h"
#include "screen/text_screen.h"

namespace dawn::testing {

// An 80x25 screen composed straight from scene sheets, to compare with what
// the scenes' runs produced through the text screen.
class ExpectedScreen {
 public:
  // As ClearScreen leaves it in the start-up colours.
  ExpectedScreen() { cells_.fill(Cell{0x20, 0x07}); }

  // A foreground of 16 or more sets bit 7, its low four bits stay in place and the background goes
  // above them: foreground 30 on background 1 gives 0x80 | 0x10 | 0x0E = 0x9E.
  static std::uint8_t AttributeOf(const SceneCell& cell) {
    return static_cast<std::uint8_t>((cell.foreground >= 16 ? 0x80 : 0) | (cell.background << 4) |
                                     (cell.foreground & 0x0F));
  }

  void Paint(const SceneCell& cell, int row, int column) {
    cells_[Index(row, column)] = Cell{cell.glyph, AttributeOf(cell)};
  }

  // Touches only the sheet's own rows, the last included, so sheets for different rows add up to
  // one picture.
  void PaintRows(const SceneSheet& sheet) {
    for (int row = sheet.rows().first; row <= sheet.rows().last; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        Paint(sheet.At(row, column), row, column);
      }
    }
  }

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }

  // Every cell of the screen equals this one; names the first that differ.
  ::testing::AssertionResult Matches(const TextScreen& screen) const {
    std::string differences;
    int count = 0;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        const Cell& want = At(row, column);
        const Cell& got = screen.At(row, column);
        if (want == got) continue;
        // Counting goes on past eight, so the message gives the full total but lists eight cells
        // at most.
        if (++count <= 8) {
          differences += " (" + std::to_string(row) + "," + std::to_string(column) + ") got " +
                         Hex(got) + " want " + Hex(want) + ";";
        }
      }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " cells differ:" << differences;
  }

 private:
  static std::string Hex(const Cell& cell) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[cell.glyph >> 4], kDigits[cell.glyph & 15], '/',
                       kDigits[cell.attribute >> 4], kDigits[cell.attribute & 15]};
  }
  // Rows and columns count from 1: (1,1) is index 0 and (2,1) is kColumns.
  static int Index(int row, int column) { return (row - 1) * TextScreen::kColumns + column - 1; }
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> cells_{};
};

}  // namespace dawn::testing
