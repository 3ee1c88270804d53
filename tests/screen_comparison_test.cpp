/*
 * Checks the helpers that tell whether an emulated terminal shows a given TextScreen.
 * TerminalRenderer turns the model into bytes, VtermScreen interprets them, and TakeSnapshot hands
 * the result to DescribeDifference and ShowsModel. Escape sequences written after the frame make
 * the terminal depart from the model; an empty description stands for a match.
 */
#include "testing/screen_comparison.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/terminal_renderer.h"
#include "screen/text_screen.h"
#include "testing/vterm_screen.h"

namespace dawn::testing {
namespace {

// A little picture: a yellow A on blue at row 3 column 5, a blank (0xFF)
// after it, the cursor shown at row 2 column 7.
TextScreen Model() {
  TextScreen model;
  model.SetColor(14, 1);
  model.Locate(3, 5);
  model.PrintText("A\xff");
  // Printing moves the cursor, so its final place is set last; the 1 makes it visible.
  model.Locate(2, 7, 1);
  return model;
}

// The model drawn on a terminal, then `change` written over it.
ScreenSnapshot ShownWith(const TextScreen& model, const std::string& change) {
  // The terminal has exactly the picture's size, so no cells lie beyond it.
  VtermScreen terminal(TextScreen::kRows, TextScreen::kColumns);
  terminal.Write(EnterModesSequence());
  TerminalRenderer renderer({ColorMode::kTrueColor, RepeatPolicy::kAll});
  std::string frame;
  renderer.Render(model, frame);
  terminal.Write(frame + change);
  return TakeSnapshot(terminal);
}

ScreenComparison WithCursor() {
  ScreenComparison how;
  // The cursor comparison has to be switched on: a default ScreenComparison ignores the cursor.
  how.cursor = CursorCompared::kYes;
  return how;
}

TEST(ScreenComparison, TheRenderedModelShowsTheModelCursorIncluded) {
  const TextScreen model = Model();
  EXPECT_EQ(DescribeDifference(ShownWith(model, ""), model, WithCursor()), "");
  EXPECT_TRUE(ShowsModel(ShownWith(model, ""), model, WithCursor()));
}

TEST(ScreenComparison, NamesTheFirstDifferingCellsInWords) {
  const TextScreen model = Model();
  struct Case {
    const char* name;
    std::string change;
    std::string named;
  };
  // "\x1b[3;5HB" prints B at row 3, column 5, and "\x1b[2;7H" puts the cursor back, so only the
  // cell differs. The blinking and bold cases print the model's own blank or A in its own colours,
  // given as RGB, which leaves the attribute as the sole difference.
  const Case cases[] = {
      {"another glyph", "\x1b[3;5HB\x1b[2;7H", "row 3 column 5: expected glyph U+41 fg 14 bg 1"},
      {"a blinking blank", "\x1b[5;48;2;0;0;170m\x1b[3;6H \x1b[0m\x1b[2;7H",
       "row 3 column 6: expected a blank on bg 1"},
      {"a bold glyph", "\x1b[1;38;2;255;255;85;48;2;0;0;170m\x1b[3;5HA\x1b[0m\x1b[2;7H",
       "row 3 column 5"},
      {"the cursor elsewhere", "\x1b[9;9H", "cursor: expected shown at row 2 column 7"},
      {"the cursor hidden", "\x1b[?25l", "cursor: expected shown at row 2 column 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string difference =
        DescribeDifference(ShownWith(model, c.change), model, WithCursor());
    EXPECT_NE(difference.find(c.named), std::string::npos) << difference;
    EXPECT_FALSE(ShowsModel(ShownWith(model, c.change), model, WithCursor()));
  }
}

TEST(ScreenComparison, TheCursorIsComparedOnlyWhenAsked) {
  const TextScreen model = Model();
  // The same cursor move counts as a difference in the cases above, where the cursor is compared.
  EXPECT_EQ(DescribeDifference(ShownWith(model, "\x1b[9;9H"), model, ScreenComparison{}), "");
}

TEST(ScreenComparison, CellsBeyondThePictureAreBlankWhenAsked) {
  const TextScreen model = Model();
  // One row and one column more than the picture, so there are cells outside it. ShownWith does
  // not serve here because its terminal has the picture's size.
  VtermScreen terminal(26, 81);
  terminal.Write(EnterModesSequence());
  TerminalRenderer renderer({ColorMode::kTrueColor, RepeatPolicy::kAll});
  std::string frame;
  renderer.Render(model, frame);
  terminal.Write(frame + "\x1b[26;81HZ");
  ScreenComparison how;
  how.beyond = BeyondPicture::kBlank;
  EXPECT_NE(DescribeDifference(TakeSnapshot(terminal), model, how).find("row 26 column 81"),
            std::string::npos);
  EXPECT_FALSE(ShowsModel(TakeSnapshot(terminal), model, how));
  // The terminal still shows the Z; only the comparison is relaxed.
  how.beyond = BeyondPicture::kNotCompared;
  EXPECT_EQ(DescribeDifference(TakeSnapshot(terminal), model, how), "");
  EXPECT_TRUE(ShowsModel(TakeSnapshot(terminal), model, how));
}

}  // namespace
}  // namespace dawn::testing
