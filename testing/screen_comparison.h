#pragma once

// The one comparison of a terminal's screen with the text screen model.
#include <cstdint>
#include <string>

#include "screen/text_screen.h"
#include "testing/screen_snapshot.h"

namespace dawn::testing {

enum class ColorForm : std::uint8_t { kAny, kTrueColor, kSixteen };

// Cells of the terminal beyond the 80x25 picture.
enum class BeyondPicture : std::uint8_t {
  kNotCompared,
  kBlank,                     // no text
  kBlankOnDefaultBackground,  // no text, the terminal's own background
};

enum class CursorCompared : std::uint8_t { kNo, kYes };

struct ScreenComparison {
  ColorForm form = ColorForm::kAny;
  // The part of the picture compared, from row 1 column 1 (no more than fits
  // on the terminal).
  int rows = TextScreen::kRows;
  int columns = TextScreen::kColumns;
  BeyondPicture beyond = BeyondPicture::kBlankOnDefaultBackground;
  CursorCompared cursor = CursorCompared::kNo;
};

// Empty when the terminal shows the model: each cell compared shows the
// model's glyph in its colours, in the colour form asked for, blinking where
// the model's blinks; a blank (space, NUL, 0xFF) shows only its background and
// never blinks, as blink is sent only where it shows; no cell is bold,
// reversed or underlined; with CursorCompared::kYes the cursor is where the
// model shows it, or hidden with it. Else the first few differences in words
// and how many cells differ.
std::string DescribeDifference(const ScreenSnapshot& shown, const TextScreen& model,
                               const ScreenComparison& how);

// Whether DescribeDifference would be empty, stopping at the first difference:
// cheap enough to ask on every read of a terminal.
bool ShowsModel(const ScreenSnapshot& shown, const TextScreen& model, const ScreenComparison& how);

}  // namespace dawn::testing
