/*
 * Checks how text blocks become a sheet of screen cells, and how a sheet becomes a scene of
 * coloured runs. Rows pairs picture lines with colour lines; Blinking and Background then alter
 * listed cells, and RowsAsIn takes rows from another sheet. SceneFromSheet reads the finished
 * sheet and cuts it into runs and pauses. Order matters: a row must be given before it is altered,
 * and the whole span must be filled before conversion. Bad data surface as SceneDataError.
 */
#include "scenes/scene_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dawn {
namespace {

// A line of the blocks: row number, bar, the cells padded to 80 with fill, bar.
std::string Line(int row, std::string_view cells, std::size_t glyphs, char fill) {
  // The number has two digits for rows up to 99, so the prefix is three bytes and the first cell
  // starts at byte 3. The fault cases further down cut lines by these offsets: a blank row is 3 +
  // 80 + 1 = 84 bytes.
  std::string line = (row < 10 ? "0" : "") + std::to_string(row) + "|" + std::string(cells);
  // glyphs counts screen cells, not bytes: "║" takes three bytes in UTF-8 but fills one cell, so
  // 79 fills follow it. The count must not exceed 80, since the unsigned subtraction would wrap
  // round. Too low a count gives an overlong line, which is how the 81-glyph case is made.
  line.append(80 - glyphs, fill);
  return line + "|";
}

std::string Blanks(int row) { return Line(row, "", 0, ' '); }
std::string Colours(int row, char colour) { return Line(row, "", 0, colour); }

// The span is just this one row, so a block line with another number falls outside it. The views
// point into the caller's strings, which live until Rows has returned.
SceneSheet OneRow(int row, const std::string& picture, const std::string& colours) {
  const std::string_view p[] = {picture};
  const std::string_view c[] = {colours};
  return SceneSheet({row, row}).Rows(p, c);
}

TEST(SceneSheet, ReadsGlyphsAsCodePage437AndColoursAsHexDigits) {
  const std::string glyphs = "☼░▒▓█▄▐▌╔╗╚╝═║─│┌┐└┘┬┴╓╖╙╜╢ Az";
  // Entry n belongs to column n + 1. The last three, blank, A and z, keep their ASCII codes.
  const std::uint8_t codes[] = {0x0F, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDE, 0xDD, 0xC9, 0xBB,
                                0xC8, 0xBC, 0xCD, 0xBA, 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9,
                                0xC2, 0xC1, 0xD6, 0xB7, 0xD3, 0xBD, 0xB6, 0x20, 'A',  'z'};
  // Sixteen digits and then fourteen, one for each glyph, so the expected foreground starts again
  // at 0 in column 17: (17 - 1) % 16 = 0.
  const std::string colours = "0123456789abcdef0123456789abcd";
  const SceneSheet sheet = OneRow(6, Line(6, glyphs, 30, ' '), Line(6, colours, 30, 'b'));

  for (int column = 1; column <= 30; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(sheet.At(6, column).glyph, codes[column - 1]);
    EXPECT_EQ(sheet.At(6, column).foreground, (column - 1) % 16);
    EXPECT_EQ(sheet.At(6, column).background, 0);
  }
  // Column 80 lies in the padding: a blank in colour b, which is 11.
  EXPECT_EQ(sheet.At(6, 80), (SceneCell{0x20, 11, 0}));
}

TEST(SceneSheet, BlinkingAndBackgroundChangeOnlyTheListedCells) {
  SceneSheet sheet = OneRow(2, Blanks(2), Colours(2, '8'));
  // Both ranges include their ends, and they overlap in columns 31 and 32. Blinking adds 16 to the
  // foreground, 8 + 16 = 24, and leaves the background alone, so column 32 carries both changes
  // while 33 has only the background.
  sheet.Blinking(2, 29, 32).Background(2, 31, 40, 7);

  EXPECT_EQ(sheet.At(2, 28), (SceneCell{0x20, 8, 0}));
  EXPECT_EQ(sheet.At(2, 29), (SceneCell{0x20, 24, 0}));
  EXPECT_EQ(sheet.At(2, 32), (SceneCell{0x20, 24, 7}));
  EXPECT_EQ(sheet.At(2, 33), (SceneCell{0x20, 8, 7}));
  EXPECT_EQ(sheet.At(2, 40), (SceneCell{0x20, 8, 7}));
  EXPECT_EQ(sheet.At(2, 41), (SceneCell{0x20, 8, 0}));
}

TEST(SceneSheet, RowsAsInAnotherSceneTakeItsCellsBlinkAndBackgroundIncluded) {
  const std::string pictures[] = {Line(1, "║", 1, '#'), Line(2, "☼", 1, '.')};
  const std::string colours[] = {Colours(1, 'b'), Colours(2, '7')};
  const std::string_view p[] = {pictures[0], pictures[1]};
  const std::string_view c[] = {colours[0], colours[1]};
  SceneSheet other = SceneSheet({1, 2}).Rows(p, c);
  // These changes come before the row is taken over below, so they must travel with it: the
  // foreground in column 1 becomes 7 + 16 = 23, and columns 2 to 5 get background 7.
  other.Blinking(2, 1, 1).Background(2, 2, 5, 7);

  const std::string own_picture = Blanks(3);
  const std::string own_colours = Colours(3, '1');
  const std::string_view q[] = {own_picture};
  const std::string_view d[] = {own_colours};
  // The new sheet spans rows 2 and 3. It takes row 2 from the other sheet and row 3 from its own
  // blocks, so each row is given once, as the sheet demands.
  const SceneSheet sheet = SceneSheet({2, 3}).RowsAsIn(2, 2, other).Rows(q, d);

  // This compares all 80 cells; the single cells below pin the actual values, so two rows that
  // were wrong in the same way would not pass.
  EXPECT_EQ(sheet.Row(2), other.Row(2));
  EXPECT_EQ(sheet.At(2, 1), (SceneCell{0x0F, 23, 0}));
  EXPECT_EQ(sheet.At(2, 5), (SceneCell{'.', 7, 7}));
  EXPECT_EQ(sheet.At(3, 80), (SceneCell{0x20, 1, 0}));
}

// The message says where the fault is, as BuildScenes reports it on stderr.
TEST(SceneSheet, RejectsBlocksThatDoNotFit) {
  // build is stored and runs later, inside the loop's try block, so that its exception is caught
  // there. message need only be a part of the exception's text.
  struct Case {
    const char* fault;
    std::function<void()> build;
    const char* message;
  };
  // The strings are captured by value because the temporaries passed in are gone by the time the
  // loop calls the case.
  const auto rows = [](std::string picture, std::string colours) {
    return [picture, colours] { OneRow(4, picture, colours); };
  };
  // Several faults are made by cutting a good line. erase(3, 1) removes the first cell after "04|"
  // and leaves 79; substr(0, 83) drops the closing bar; "4|" before substr(3) leaves a one-digit
  // row number. In "  ╬" the foreign glyph is the third cell, and the message counts cells, not
  // bytes. "\xE2\x96" is a three-byte UTF-8 sequence without its last byte, counted as one cell
  // for the padding.
  const Case cases[] = {
      {"no row number", rows("4|" + Blanks(4).substr(3), Colours(4, 'b')),
       "malformed scene line: 4|"},
      {"no closing bar", rows(Blanks(4).substr(0, 83), Colours(4, 'b')), "malformed scene line"},
      {"blocks list other rows", rows(Blanks(4), Colours(5, 'b')),
       "picture block lists row 4 where the colour block lists row 5"},
      {"row outside the span", rows(Blanks(5), Colours(5, 'b')),
       "row 5 lies outside the scene's span"},
      {"79 glyphs", rows(Line(4, "", 0, ' ').erase(3, 1), Colours(4, 'b')),
       "row 4: picture line is shorter than 80 cells"},
      {"81 glyphs", rows(Line(4, "█", 0, ' '), Colours(4, 'b')),
       "row 4: picture line is longer than 80 cells"},
      {"79 colours", rows(Blanks(4), Colours(4, 'b').erase(3, 1)),
       "row 4: colour line is not 80 cells"},
      {"glyph outside the legend", rows(Line(4, "  ╬", 3, ' '), Colours(4, 'b')),
       "row 4, column 3: glyph outside the legend"},
      {"control byte", rows(Line(4, "\n", 1, ' '), Colours(4, 'b')),
       "row 4, column 1: glyph outside the legend"},
      {"broken UTF-8", rows(Line(4, "\xE2\x96", 1, ' '), Colours(4, 'b')),
       "row 4, column 1: picture line is not UTF-8"},
      {"upper-case hex digit", rows(Blanks(4), Line(4, "B", 1, 'b')),
       "row 4, column 1: colour is not a lowercase hex digit"},
      {"colour that is no digit", rows(Blanks(4), Line(4, "0g", 2, 'b')),
       "row 4, column 2: colour is not a lowercase hex digit"},
      {"row given twice",
       [] {
         SceneSheet sheet = OneRow(4, Blanks(4), Colours(4, 'b'));
         // Row 4 is already filled from the blocks, so taking it again is refused, even from the
         // sheet itself.
         sheet.RowsAsIn(4, 4, sheet);
       },
       "row 4 is given twice"},
      {"row given twice in the blocks",
       [] {
         const std::string picture = Blanks(4);
         const std::string colours = Colours(4, 'b');
         // The span has room for two rows and row 4 lies inside it, so it is the repeated number
         // that fails.
         const std::string_view p[] = {picture, picture};
         const std::string_view c[] = {colours, colours};
         SceneSheet({4, 5}).Rows(p, c);
       },
       "row 4 is given twice"},
      {"blocks of different lengths",
       [] {
         const std::string picture = Blanks(4);
         const std::string colours = Colours(4, 'b');
         const std::string_view p[] = {picture, picture};
         const std::string_view c[] = {colours};
         SceneSheet({4, 5}).Rows(p, c);
       },
       "picture block has 2 rows, colour block 1"},
      {"reference to a row the other scene lacks",
       [] {
         // Row 5 belongs to the target's span but not to the source's, which is 4 to 4, so the
         // source is checked as well.
         SceneSheet({4, 5}).RowsAsIn(5, 5, OneRow(4, Blanks(4), Colours(4, 'b')));
       },
       "row 5 lies outside the scene's span"},
      {"empty row range",
       [] {
         // The first row is greater than the last. Such a range is an error, not a request that
         // quietly does nothing.
         SceneSheet({4, 5}).RowsAsIn(5, 4, OneRow(4, Blanks(4), Colours(4, 'b')));
       },
       "empty row range 5-4"},
      {"blinking on a row taken from another scene",
       [] {
         const SceneSheet other = OneRow(4, Blanks(4), Colours(4, 'b'));
         // Row 4 is filled here, but from another sheet, and Blinking accepts only rows from the
         // sheet's own blocks. A shared row has to get its blinking in the sheet it comes from,
         // before RowsAsIn.
         SceneSheet({4, 4}).RowsAsIn(4, 4, other).Blinking(4, 1, 1);
       },
       "row 4 is not given in the scene's own blocks"},
      {"blinking before the row is given",
       [] {
         // Lying inside the span is not enough: Rows must have filled the row first.
         SceneSheet({4, 4}).Blinking(4, 1, 1);
       },
       "row 4 is not given in the scene's own blocks"},
      {"blinking twice",
       [] { OneRow(4, Blanks(4), Colours(4, 'b')).Blinking(4, 1, 2).Blinking(4, 2, 2); },
       "row 4, column 2 is listed as blinking twice"},
      {"column 81", [] { OneRow(4, Blanks(4), Colours(4, 'b')).Background(4, 80, 81, 7); },
       "column range 80-81 out of 1-80"},
      {"background 8", [] { OneRow(4, Blanks(4), Colours(4, 'b')).Background(4, 1, 1, 8); },
       "background 8 out of 0-7"},
      {"row 25 in the span",
       [] {
         (void)SceneSheet(RowSpan{24, 25});
       },
       "scene span 24-25 must lie within rows 1-24"},
      {"a row not yet given",
       [] {
         (void)SceneSheet(RowSpan{4, 5}).Row(4);
       },
       "row 4 is not given"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fault);
    try {
      test.build();
      // Reached only when build accepted the bad data. An exception of another type is not caught
      // here and fails the test through GoogleTest.
      ADD_FAILURE() << "no SceneDataError";
    } catch (const SceneDataError& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
}

// A scene file builds its own blocks in a constant expression; what the
// compiler reads there is what the show paints.
TEST(SceneSheet, ReadsTheSameCellsAtCompileTimeAsAtRunTime) {
  // Static storage lets the lambdas below name these arrays without capturing them, and gives the
  // views addresses that a constant expression may use.
  static constexpr std::string_view kPicture[] = {
      "05|╔╗ ☼ Az────────────────────────────────────────────────────────────────────────║|"};
  static constexpr std::string_view kColours[] = {
      "05|0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef|"};
  constexpr auto build = [] {
    return SceneSheet({5, 5}).Rows(kPicture, kColours).Blinking(5, 4, 4).Background(5, 2, 3, 7);
  };
  // One lambda serves both evaluations, so the two rows are made by the same calls from the same
  // text.
  constexpr auto row = [build] { return build().Row(5); };
  // constexpr forces the whole build to happen in the compiler; a SceneDataError thrown here would
  // stop compilation instead of failing a test.
  constexpr SceneRow at_compile_time = row();
  const SceneRow at_run_time = row();

  EXPECT_EQ(at_compile_time, at_run_time);
  // The index is one less than the column. Column 4 blinks, so index 3 has 3 + 16 = 19; the colour
  // digits repeat every 16 cells, so index 79 has 79 % 16 = 15, the digit f.
  EXPECT_EQ(at_compile_time[0], (SceneCell{0xC9, 0, 0}));
  EXPECT_EQ(at_compile_time[1], (SceneCell{0xBB, 1, 7}));
  EXPECT_EQ(at_compile_time[3], (SceneCell{0x0F, 19, 0}));
  EXPECT_EQ(at_compile_time[6], (SceneCell{'z', 6, 0}));
  EXPECT_EQ(at_compile_time[79], (SceneCell{0xBA, 15, 0}));
}

TEST(SceneFromSheet, RunsAreTheMaximalStretchesOfEqualColoursReadAcrossRowEnds) {
  // Light cyan from row 1, column 80 through row 2, column 3 is one run, as
  // a frame's right border and the next row's left border are.
  const std::string pictures[] = {Line(1, "", 0, 'x'), Line(2, "", 0, 'y')};
  const std::string colours[] = {"01|" + std::string(79, '8') + "b|",
                                 "02|bbb" + std::string(76, '8') + "8|"};
  const std::string_view p[] = {pictures[0], pictures[1]};
  const std::string_view c[] = {colours[0], colours[1]};
  SceneSheet sheet = SceneSheet({1, 2}).Rows(p, c);
  // The last cell keeps foreground 8, so its separate run below shows that the background counts
  // too when runs are told apart. The four runs hold 79 + 4 + 76 + 1 = 160 cells, both rows in
  // full.
  sheet.Background(2, 80, 80, 7);

  const Scene scene = SceneFromSheet("stretches", sheet, CursorPosition{1, 1});

  ASSERT_EQ(scene.items().size(), 4u);
  EXPECT_EQ(std::get<ColorRun>(scene.items()[0]), (ColorRun{8, 0, std::string(79, 'x')}));
  EXPECT_EQ(std::get<ColorRun>(scene.items()[1]), (ColorRun{11, 0, "xyyy"}));
  EXPECT_EQ(std::get<ColorRun>(scene.items()[2]), (ColorRun{8, 0, std::string(76, 'y')}));
  EXPECT_EQ(std::get<ColorRun>(scene.items()[3]), (ColorRun{8, 7, "y"}));
  EXPECT_EQ(scene.name(), "stretches");
  EXPECT_EQ(scene.start(), (CursorPosition{1, 1}));
}

TEST(SceneFromSheet, PausesComeAfterTheirCellsAndOnlyAtRunEnds) {
  const std::string picture = Blanks(9);
  const std::string colours = "09|" + std::string(40, '1') + std::string(40, '9') + "|";
  const std::string_view p[] = {picture};
  const std::string_view c[] = {colours};
  const SceneSheet sheet = SceneSheet({9, 9}).Rows(p, c);

  // Colour 1 gives way to colour 9 after column 40, so the pause falls between two runs of 40
  // cells.
  const CursorPosition run_end[] = {{9, 40}};
  const Scene scene = SceneFromSheet("paused", sheet, CursorPosition{9, 1}, run_end);
  ASSERT_EQ(scene.items().size(), 3u);
  EXPECT_EQ(std::get<ColorRun>(scene.items()[0]).text.size(), 40u);
  EXPECT_EQ(std::get<PausePoint>(scene.items()[1]).seconds, 1);

  // Colour 1 goes on to column 40, so a pause after column 39 would have to split a run.
  const CursorPosition inside_a_run[] = {{9, 39}};
  EXPECT_THROW(SceneFromSheet("inside", sheet, CursorPosition{9, 1}, inside_a_run), SceneDataError);
  // The last cell does end a run, but nothing follows it, and a scene may not end in a pause.
  const CursorPosition last_cell[] = {{9, 80}};
  EXPECT_THROW(SceneFromSheet("last", sheet, CursorPosition{9, 1}, last_cell), SceneDataError);
  const CursorPosition outside[] = {{10, 1}};
  EXPECT_THROW(SceneFromSheet("outside", sheet, CursorPosition{9, 1}, outside), SceneDataError);
}

TEST(SceneFromSheet, RejectsASheetWithARowMissing) {
  const std::string picture = Blanks(3);
  const std::string colours = Colours(3, 'b');
  const std::string_view p[] = {picture};
  const std::string_view c[] = {colours};
  // Row 4 belongs to the span but is not given. The sheet allows this, as rows may arrive through
  // several calls; the gap is refused on conversion.
  const SceneSheet sheet = SceneSheet({3, 4}).Rows(p, c);
  EXPECT_THROW(SceneFromSheet("gap", sheet, CursorPosition{3, 1}), SceneDataError);
}

}  // namespace
}  // namespace dawn
