/*
 * Drives a TextScreen through its public calls and checks the cells, the colour attribute and the
 * cursor that result. Rows and columns count from 1, and column 81 is a real cursor state: a full
 * row leaves the cursor there, and the line break waits for the next glyph. Rows 1 to 24 form the
 * scrolling window, while row 25 stands outside it. NumberedRows gives the rows different letters,
 * so a look at row 1 tells whether the window moved.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dawn {
namespace {

// Columns run from 1 to kColumns inclusive; blank cells come out as spaces because they hold 0x20.
std::string RowGlyphs(const TextScreen& screen, int row) {
  std::string out;
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    out += static_cast<char>(screen.At(row, column).glyph);
  }
  return out;
}

// Marks every row with its number so that scrolling shows.
TextScreen NumberedRows() {
  TextScreen screen;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    // Row 1 gets '@' + 1 = 'A', row 2 'B' and row 25 'Y'. One letter per row does not reach a
    // row's end, so building the screen scrolls nothing.
    screen.Locate(row, 1);
    screen.PrintText(std::string(1, static_cast<char>('@' + row)));
  }
  return screen;
}

TEST(TextScreen, StartsBlankLightGreyOnBlackWithHiddenCursor) {
  TextScreen screen;
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_EQ(screen.DisplayedCursor(), (CursorPosition{1, 1}));
  for (const Cell& cell : screen.cells()) ASSERT_EQ(cell, (Cell{0x20, 0x07}));
}

TEST(TextScreen, SetColorBuildsTheAttribute) {
  struct Case {
    int foreground, background;
    std::uint8_t want;
  };
  // Foreground bits 0-3 stay in place, its bit 4 moves to bit 7, and the low three background bits
  // go to bits 4-6. So 20 on 9 is 0x80 + 0x10 + 0x04 = 0x94, and background 8 counts as 0: 14 on 8
  // gives 0x0E.
  const Case cases[] = {{7, 0, 0x07},  {15, 1, 0x1F}, {0, 7, 0x70},  {16, 0, 0x80},
                        {31, 7, 0xFF}, {14, 8, 0x0E}, {20, 9, 0x94}, {0, 15, 0x70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.foreground) + " on " + std::to_string(c.background));
    TextScreen screen;
    screen.SetColor(c.foreground, c.background);
    EXPECT_EQ(screen.attribute(), c.want);
    screen.PrintText("x");
    EXPECT_EQ(screen.At(1, 1), (Cell{'x', c.want}));
  }
}

TEST(TextScreen, OutOfRangeArgumentsAreIllegalFunctionCallsAndChangeNothing) {
  using std::nullopt;
  struct Case {
    const char* name;
    std::function<void(TextScreen&)> call;
  };
  // Several cases pair one bad argument with good ones: Locate(3, 4, 2) has a valid row and
  // column, SetColor(1, 16) a valid foreground. The call has to check the whole argument list
  // before it stores anything, or the good half would show in the comparisons below.
  const Case cases[] = {
      {"foreground -1", [](TextScreen& s) { s.SetColor(-1, 0); }},
      {"foreground 32", [](TextScreen& s) { s.SetColor(32, 0); }},
      {"background -1", [](TextScreen& s) { s.SetColor(1, -1); }},
      {"background 16", [](TextScreen& s) { s.SetColor(1, 16); }},
      {"row 0", [](TextScreen& s) { s.Locate(0, 1); }},
      {"row 26", [](TextScreen& s) { s.Locate(26, 1); }},
      {"column 0", [](TextScreen& s) { s.Locate(3, 0); }},
      {"column 81", [](TextScreen& s) { s.Locate(3, 81); }},
      {"cursor 2", [](TextScreen& s) { s.Locate(3, 4, 2); }},
      {"cursor -1", [](TextScreen& s) { s.Locate(nullopt, nullopt, -1); }},
      {"start 32", [](TextScreen& s) { s.Locate(3, 4, 1, 32, 5); }},
      {"start -1", [](TextScreen& s) { s.Locate(3, 4, 1, -1); }},
      {"stop 32", [](TextScreen& s) { s.Locate(3, 4, 1, 0, 32); }},
      {"stop without start", [](TextScreen& s) { s.Locate(3, 4, 1, nullopt, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    // Moves the state off its defaults, so that a reset would show as well as a partial change.
    // "abc" from column 20 leaves the cursor at 23.
    screen.SetColor(14, 1);
    screen.Locate(10, 20, 0, 1, 2);
    screen.PrintText("abc");
    const TextScreen before = screen;
    try {
      c.call(screen);
      ADD_FAILURE() << "no error";
    } catch (const IllegalFunctionCall& error) {
      EXPECT_STREQ(error.what(), "Illegal function call");
    }
    EXPECT_TRUE(std::equal(screen.cells().begin(), screen.cells().end(), before.cells().begin()));
    EXPECT_EQ(screen.attribute(), before.attribute());
    EXPECT_EQ(screen.cursor_row(), 10);
    EXPECT_EQ(screen.cursor_column(), 23);
    EXPECT_FALSE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_start(), 1);
    EXPECT_EQ(screen.cursor_stop(), 2);
  }
}

TEST(TextScreen, LocateKeepsWhatIsOmittedAndAStartAloneSetsTheStop) {
  using std::nullopt;
  TextScreen screen;
  screen.Locate(5, 7);
  screen.Locate(nullopt, 9);
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 9);
  screen.Locate(12, nullopt, 1);
  EXPECT_EQ(screen.cursor_row(), 12);
  EXPECT_EQ(screen.cursor_column(), 9);
  EXPECT_TRUE(screen.cursor_visible());
  // A start without a stop sets both to 3. The reverse, a stop without a start, is an error in the
  // test above.
  screen.Locate(nullopt, nullopt, nullopt, 3);
  EXPECT_EQ(screen.cursor_start(), 3);
  EXPECT_EQ(screen.cursor_stop(), 3);
  screen.Locate(nullopt, nullopt, 0, 0, 31);
  EXPECT_EQ(screen.cursor_start(), 0);
  EXPECT_EQ(screen.cursor_stop(), 31);
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_row(), 12);
}

TEST(TextScreen, TextEndingAtRow24Column80DoesNotScrollUntilTheNextGlyph) {
  TextScreen screen = NumberedRows();
  screen.Locate(24, 1);
  // Eighty glyphs from column 1 end at column 80, and the line break stays owed. Breaking at once
  // would scroll here and lose row 1.
  screen.PrintText(std::string(80, 'x'));
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_EQ(screen.At(1, 1).glyph, 'A');
  EXPECT_EQ(RowGlyphs(screen, 24), std::string(80, 'x'));

  // 2 on 4 is 0x42. Changed between the two prints, it shows that the scroll caused by "y" fills
  // the new row in the colour of that moment.
  screen.SetColor(2, 4);
  screen.PrintText("y");
  EXPECT_EQ(screen.At(1, 1).glyph, 'B') << "rows 1-24 moved up";
  EXPECT_EQ(RowGlyphs(screen, 23), std::string(80, 'x'));
  EXPECT_EQ(screen.At(24, 1), (Cell{'y', 0x42}));
  EXPECT_EQ(screen.At(24, 2), (Cell{0x20, 0x42})) << "new row blank in the current attribute";
  EXPECT_EQ(screen.At(25, 1).glyph, 'Y') << "row 25 never scrolls";
  EXPECT_EQ(screen.cursor_column(), 2);
}

TEST(TextScreen, Row25FillsWithoutScrollingAndItsLineBreakScrollsTheWindow) {
  TextScreen screen = NumberedRows();
  screen.Locate(25, 1);
  screen.PrintText(std::string(80, 'z'));
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_EQ(screen.At(1, 1).glyph, 'A');
  // The owed break leads from row 25 back into the window: rows 1-24 move up, and "q" lands on the
  // freed row 24 while the 80 'z' stay put.
  screen.PrintText("q");
  EXPECT_EQ(RowGlyphs(screen, 25), std::string(80, 'z'));
  EXPECT_EQ(screen.At(1, 1).glyph, 'B');
  EXPECT_EQ(screen.At(24, 1).glyph, 'q');
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 2);
}

TEST(TextScreen, PrintTextFollowsTheLineBreakAndControlCodeRules) {
  struct Case {
    const char* name;
    int row, column;  // where printing starts
    std::string text;
    int want_row, want_column;
    std::function<void(const TextScreen&)> check = [](const TextScreen&) {};
  };
  // The first two cases mark the limit: from column 75 six glyphs end at 80 and stay, seven would
  // end at 81 and so start on row 6. A text that begins in column 1 is split instead, 80 + 20
  // glyphs. Tabs go to 9, 17 and so on up to 81 and write blanks, which the attribute 0x1E proves.
  const Case cases[] = {
      {"fits exactly: no break first", 5, 75, "123456", 5, 81,
       [](const TextScreen& s) { EXPECT_EQ(s.At(5, 80).glyph, '6'); }},
      {"one too long: break first", 5, 75, "1234567", 6, 8,
       [](const TextScreen& s) {
         EXPECT_EQ(s.At(5, 75).glyph, 0x20);
         EXPECT_EQ(s.At(6, 1).glyph, '1');
       }},
      {"from column 1 no break first; wraps at 81", 5, 1, std::string(100, 'w'), 6, 21,
       [](const TextScreen& s) {
         EXPECT_EQ(RowGlyphs(s, 5), std::string(80, 'w'));
         EXPECT_EQ(s.At(6, 20).glyph, 'w');
       }},
      {"empty text at column 81 does nothing", 5, 80, "", 5, 80},
      {"0Fh is the sun glyph", 3, 3, "\x0F", 3, 4,
       [](const TextScreen& s) { EXPECT_EQ(s.At(3, 3).glyph, 0x0F); }},
      {"07h beeps without moving", 3, 3, "\a", 3, 3,
       [](const TextScreen& s) {
         EXPECT_EQ(s.beep_count(), 1u);
         EXPECT_EQ(s.At(3, 3).glyph, 0x20);
       }},
      {"09h from column 1 to 9", 3, 1, "ab\t", 3, 9,
       [](const TextScreen& s) {
         EXPECT_EQ(s.At(3, 8), (Cell{0x20, 0x1E}));
       }},
      {"09h from column 9 to 17", 3, 9, "\t", 3, 17},
      {"09h from column 75 to 81", 3, 75, "\t", 3, 81,
       [](const TextScreen& s) {
         EXPECT_EQ(s.At(3, 80), (Cell{0x20, 0x1E}));
       }},
      {"0Ah breaks the line", 3, 7, "\n", 4, 1},
      {"0Dh breaks the line", 3, 7, "\r", 4, 1},
      {"0Ah on row 24 scrolls", 24, 7, "\n", 24, 1,
       [](const TextScreen& s) { EXPECT_EQ(s.At(1, 1).glyph, 'B'); }},
      {"0Bh homes", 9, 7, "\x0B", 1, 1},
      {"0Ch clears in the current attribute", 9, 7, "\x0C", 1, 1,
       [](const TextScreen& s) {
         EXPECT_EQ(s.At(1, 1), (Cell{0x20, 0x1E}));
         EXPECT_EQ(s.At(25, 80), (Cell{0x20, 0x1E}));
       }},
      {"1Ch right", 9, 7, "\x1C", 9, 8},
      {"1Ch right past column 80 wraps", 9, 80, "\x1C", 10, 1},
      {"1Ch right never leaves row 24", 24, 80, "\x1C", 24, 80},
      {"1Dh left", 9, 7, "\x1D", 9, 6},
      {"1Dh left before column 1 wraps", 9, 1, "\x1D", 8, 80},
      {"1Dh left stays at row 1 column 1", 1, 1, "\x1D", 1, 1},
      {"1Eh up", 9, 7, "\x1E", 8, 7},
      {"1Eh up stays on row 1", 1, 7, "\x1E", 1, 7},
      {"1Fh down", 9, 7, "\x1F", 10, 7},
      {"1Fh down never scrolls", 24, 7, "\x1F", 24, 7,
       [](const TextScreen& s) { EXPECT_EQ(s.At(1, 1).glyph, 'A'); }},
      {"controls are not glyphs", 9, 7, "\x1C\x1Dx", 9, 8,
       [](const TextScreen& s) { EXPECT_EQ(s.At(9, 7).glyph, 'x'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = NumberedRows();
    // Set after NumberedRows, so cells the case writes carry 0x1E (14 on 1) and untouched ones
    // keep 0x07.
    screen.SetColor(14, 1);
    screen.Locate(c.row, c.column);
    // Locate accepts no column above 80, so a glyph printed at column 80 has to bring the cursor
    // to 81. The expected column then is 81 in place of the table's 80.
    if (c.text.empty()) screen.PrintText("x");  // reach column 81
    screen.PrintText(c.text);
    const int want_column = c.text.empty() ? 81 : c.want_column;
    EXPECT_EQ(screen.cursor_row(), c.want_row);
    EXPECT_EQ(screen.cursor_column(), want_column);
    c.check(screen);
  }
}

TEST(TextScreen, ClearScreenBlanksAllRowsInTheCurrentAttributeAndHomes) {
  TextScreen screen = NumberedRows();
  // Foreground 19 on 5 is 0x80 + 0x50 + 0x03 = 0xD3. The loop over the cells covers row 25 too,
  // which scrolling leaves alone.
  screen.SetColor(16 + 3, 5);
  screen.Locate(17, 40);
  screen.ClearScreen();
  for (const Cell& cell : screen.cells()) ASSERT_EQ(cell, (Cell{0x20, 0xD3}));
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(TextScreen, CursorAtColumn81ShowsAtColumn1OfTheNextRow) {
  TextScreen screen;
  screen.Locate(7, 80);
  screen.PrintText("x");
  // Turns the cursor on without naming a row or column, so the pending column 81 survives.
  // cursor_column() reports the raw 81, while DisplayedCursor() maps it to a place that exists on
  // the screen.
  screen.Locate(std::nullopt, std::nullopt, 1);
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_EQ(screen.DisplayedCursor(), (CursorPosition{8, 1}));
  screen.Locate(12, 5);
  EXPECT_EQ(screen.DisplayedCursor(), (CursorPosition{12, 5}));
}

}  // namespace
}  // namespace dawn
