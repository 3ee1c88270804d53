/*
 * Compares a terminal snapshot with the model screen, cell by cell and then the cursor.
 * CompareCells decides which cells count and hands each mismatch to a callback, whose return value
 * says whether to go on. ShowsModel stops at the first mismatch, while DescribeDifference runs
 * through them all to build a message, so both judge by the same rules.
 */
#include "testing/screen_comparison.h"

#include <algorithm>
#include <sstream>

#include "screen/cp437.h"

namespace dawn::testing {
namespace {

constexpr int kCellsDescribed = 6;

bool IsBlankText(const VtCell& cell) { return cell.text.empty() || cell.text == U" "; }

// These codes all draw as empty space, so a terminal may show a plain space or no text for them.
bool IsBlankGlyph(std::uint8_t glyph) { return glyph == 0x20 || glyph == 0x00 || glyph == 0xFF; }

std::string Describe(const VtCell& cell) {
  std::ostringstream out;
  out << "text U+";
  if (cell.text.empty()) {
    out << "(none)";
  } else {
    // Only the first code point is printed, though Shows compares the whole text.
    out << std::hex << static_cast<std::uint32_t>(cell.text[0]) << std::dec;
  }
  auto colour = [&](const char* what, const VtColor& c) {
    out << ' ' << what << '=';
    if (c.is_default) {
      out << "default";
    } else if (c.is_rgb) {
      out << "rgb(" << int{c.red} << ',' << int{c.green} << ',' << int{c.blue} << ')';
    } else {
      out << "index " << int{c.index};
    }
  };
  colour("fg", cell.foreground);
  colour("bg", cell.background);
  if (cell.blink) out << " blink";
  if (cell.bold) out << " bold";
  if (cell.reverse) out << " reverse";
  if (cell.underline) out << " underline";
  return out.str();
}

// Checks how the colour was sent, not which colour it is; kAny accepts every form, the default
// colour included.
bool InForm(const VtColor& color, ColorForm form) {
  switch (form) {
    case ColorForm::kTrueColor:
      return color.is_rgb;
    case ColorForm::kSixteen:
      return !color.is_rgb && !color.is_default && color.index < 16;
    case ColorForm::kAny:
      break;
  }
  return true;
}

bool Shows(const VtCell& cell, const Cell& want, ColorForm form) {
  // The model's look must come from colours and blink alone, so a cell using these attributes
  // fails even if its colours match.
  if (cell.bold || cell.reverse || cell.underline) return false;
  if (VgaColorOf(cell.background) != Background(want.attribute) || !InForm(cell.background, form)) {
    return false;
  }
  // The foreground of a blank cannot be seen and is not compared, but the background was already
  // checked above.
  if (IsBlankGlyph(want.glyph)) return IsBlankText(cell) && !cell.blink;
  return cell.text == std::u32string(1, Cp437ToUnicode(want.glyph)) &&
         VgaColorOf(cell.foreground) == Foreground(want.attribute) &&
         InForm(cell.foreground, form) && cell.blink == Blinks(want.attribute);
}

std::string Expected(const Cell& want) {
  std::ostringstream out;
  if (IsBlankGlyph(want.glyph)) {
    out << "expected a blank on bg " << Background(want.attribute);
  } else {
    out << "expected glyph U+" << std::hex << static_cast<std::uint32_t>(Cp437ToUnicode(want.glyph))
        << std::dec << " fg " << Foreground(want.attribute) << " bg " << Background(want.attribute)
        << (Blinks(want.attribute) ? " blink" : "");
  }
  return out.str();
}

// Calls differs(row, column, cell, want) for each compared cell that does not
// show the model (want is null beyond the picture), until it returns false.
template <typename OnDifference>
void CompareCells(const ScreenSnapshot& shown, const TextScreen& model, const ScreenComparison& how,
                  OnDifference differs) {
  // The model is compared only as far as the snapshot, the picture and the requested area all
  // reach.
  const int rows = std::min({shown.rows, TextScreen::kRows, how.rows});
  const int columns = std::min({shown.columns, TextScreen::kColumns, how.columns});
  for (int row = 1; row <= shown.rows; ++row) {
    for (int column = 1; column <= shown.columns; ++column) {
      const VtCell& cell = shown.At(row, column);
      if (row > TextScreen::kRows || column > TextScreen::kColumns) {
        // Beyond the picture, kBlank accepts empty text on any background; the remaining choice
        // also wants the default background.
        const bool blank = how.beyond == BeyondPicture::kNotCompared ||
                           (IsBlankText(cell) &&
                            (how.beyond == BeyondPicture::kBlank || cell.background.is_default));
        if (!blank && !differs(row, column, cell, nullptr)) return;
        continue;
      }
      // Skips instead of ending the loop, because cells beyond the picture may still follow and
      // have their own rule.
      if (row > rows || column > columns) continue;
      const Cell& want = model.At(row, column);
      if (!Shows(cell, want, how.form) && !differs(row, column, cell, &want)) return;
    }
  }
}

// Empty when the cursor is as the model has it, or the cursor is not compared.
std::string CursorDifference(const ScreenSnapshot& shown, const TextScreen& model,
                             const ScreenComparison& how) {
  if (how.cursor != CursorCompared::kYes) return {};
  std::ostringstream out;
  if (model.cursor_visible()) {
    const CursorPosition at = model.DisplayedCursor();
    // A model cursor outside a smaller window has no place to be shown, so it is not compared.
    if (at.row <= shown.rows && at.column <= shown.columns &&
        (!shown.cursor_visible || shown.cursor_row != at.row ||
         shown.cursor_column != at.column)) {
      out << "cursor: expected shown at row " << at.row << " column " << at.column << ", shown "
          << (shown.cursor_visible ? "" : "hidden ") << "at row " << shown.cursor_row
          << " column " << shown.cursor_column << "\n";
    }
  } else if (shown.cursor_visible) {
    out << "cursor: expected hidden, shown at row " << shown.cursor_row << " column "
        << shown.cursor_column << "\n";
  }
  return out.str();
}

}  // namespace

bool ShowsModel(const ScreenSnapshot& shown, const TextScreen& model, const ScreenComparison& how) {
  bool same = true;
  CompareCells(shown, model, how, [&](int, int, const VtCell&, const Cell*) {
    same = false;
    return false;
  });
  return same && CursorDifference(shown, model, how).empty();
}

std::string DescribeDifference(const ScreenSnapshot& shown, const TextScreen& model,
                               const ScreenComparison& how) {
  std::ostringstream out;
  int differences = 0;
  CompareCells(shown, model, how, [&](int row, int column, const VtCell& cell, const Cell* want) {
    // Counting continues past the limit so that the last line can give the total: with nine
    // mismatches, six are described, then "... 9 cells differ".
    if (++differences <= kCellsDescribed) {
      out << "row " << row << " column " << column << ": "
          << (want == nullptr ? "beyond the picture, not blank: " + Describe(cell)
                              : Expected(*want) + ", shown " + Describe(cell))
          << "\n";
    }
    return true;
  });
  if (differences > kCellsDescribed) out << "... " << differences << " cells differ\n";
  out << CursorDifference(shown, model, how);
  return out.str();
}

}  // namespace dawn::testing
