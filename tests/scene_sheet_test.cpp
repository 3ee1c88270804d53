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
  std::string line = (row < 10 ? "0" : "") + std::to_string(row) + "|" + std::string(cells);
  line.append(80 - glyphs, fill);
  return line + "|";
}

std::string Blanks(int row) { return Line(row, "", 0, ' '); }
std::string Colours(int row, char colour) { return Line(row, "", 0, colour); }

SceneSheet OneRow(int row, const std::string& picture, const std::string& colours) {
  const std::string_view p[] = {picture};
  const std::string_view c[] = {colours};
  return SceneSheet({row, row}).Rows(p, c);
}

TEST(SceneSheet, ReadsGlyphsAsCodePage437AndColoursAsHexDigits) {
  const std::string glyphs = "☼░▒▓█▄▐▌╔╗╚╝═║─│┌┐└┘┬┴╓╖╙╜╢ Az";
  const std::uint8_t codes[] = {0x0F, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDE, 0xDD, 0xC9, 0xBB,
                                0xC8, 0xBC, 0xCD, 0xBA, 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9,
                                0xC2, 0xC1, 0xD6, 0xB7, 0xD3, 0xBD, 0xB6, 0x20, 'A',  'z'};
  const std::string colours = "0123456789abcdef0123456789abcd";
  const SceneSheet sheet = OneRow(6, Line(6, glyphs, 30, ' '), Line(6, colours, 30, 'b'));

  for (int column = 1; column <= 30; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(sheet.At(6, column).glyph, codes[column - 1]);
    EXPECT_EQ(sheet.At(6, column).foreground, (column - 1) % 16);
    EXPECT_EQ(sheet.At(6, column).background, 0);
  }
  EXPECT_EQ(sheet.At(6, 80), (SceneCell{0x20, 11, 0}));
}

TEST(SceneSheet, BlinkingAndBackgroundChangeOnlyTheListedCells) {
  SceneSheet sheet = OneRow(2, Blanks(2), Colours(2, '8'));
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
  other.Blinking(2, 1, 1).Background(2, 2, 5, 7);

  const std::string own_picture = Blanks(3);
  const std::string own_colours = Colours(3, '1');
  const std::string_view q[] = {own_picture};
  const std::string_view d[] = {own_colours};
  const SceneSheet sheet = SceneSheet({2, 3}).RowsAsIn(2, 2, other).Rows(q, d);

  EXPECT_EQ(sheet.Row(2), other.Row(2));
  EXPECT_EQ(sheet.At(2, 1), (SceneCell{0x0F, 23, 0}));
  EXPECT_EQ(sheet.At(2, 5), (SceneCell{'.', 7, 7}));
  EXPECT_EQ(sheet.At(3, 80), (SceneCell{0x20, 1, 0}));
}

TEST(SceneSheet, RejectsBlocksThatDoNotFit) {
  struct Case {
    const char* fault;
    std::function<void()> build;
  };
  const auto rows = [](std::string picture, std::string colours) {
    return [picture, colours] { OneRow(4, picture, colours); };
  };
  const Case cases[] = {
      {"no row number", rows("4|" + Blanks(4).substr(3), Colours(4, 'b'))},
      {"no closing bar", rows(Blanks(4).substr(0, 83), Colours(4, 'b'))},
      {"blocks list other rows", rows(Blanks(4), Colours(5, 'b'))},
      {"row outside the span", rows(Blanks(5), Colours(5, 'b'))},
      {"79 glyphs", rows(Line(4, "", 0, ' ').erase(3, 1), Colours(4, 'b'))},
      {"81 glyphs", rows(Line(4, "█", 0, ' '), Colours(4, 'b'))},
      {"79 colours", rows(Blanks(4), Colours(4, 'b').erase(3, 1))},
      {"glyph outside the legend", rows(Line(4, "╬", 1, ' '), Colours(4, 'b'))},
      {"control byte", rows(Line(4, "\n", 1, ' '), Colours(4, 'b'))},
      {"broken UTF-8", rows(Line(4, "\xE2\x96", 1, ' '), Colours(4, 'b'))},
      {"upper-case hex digit", rows(Blanks(4), Line(4, "B", 1, 'b'))},
      {"colour that is no digit", rows(Blanks(4), Line(4, "g", 1, 'b'))},
      {"row given twice",
       [] {
         SceneSheet sheet = OneRow(4, Blanks(4), Colours(4, 'b'));
         sheet.RowsAsIn(4, 4, sheet);
       }},
      {"blocks of different lengths",
       [] {
         const std::string picture = Blanks(4);
         const std::string colours = Colours(4, 'b');
         const std::string_view p[] = {picture, picture};
         const std::string_view c[] = {colours};
         SceneSheet({4, 5}).Rows(p, c);
       }},
      {"reference to a row the other scene lacks",
       [] {
         SceneSheet({4, 5}).RowsAsIn(5, 5, OneRow(4, Blanks(4), Colours(4, 'b')));
       }},
      {"blinking on a row taken from another scene",
       [] {
         const SceneSheet other = OneRow(4, Blanks(4), Colours(4, 'b'));
         SceneSheet({4, 4}).RowsAsIn(4, 4, other).Blinking(4, 1, 1);
       }},
      {"blinking before the row is given",
       [] {
         SceneSheet({4, 4}).Blinking(4, 1, 1);
       }},
      {"blinking twice",
       [] { OneRow(4, Blanks(4), Colours(4, 'b')).Blinking(4, 1, 2).Blinking(4, 2, 2); }},
      {"column 81", [] { OneRow(4, Blanks(4), Colours(4, 'b')).Background(4, 80, 81, 7); }},
      {"background 8", [] { OneRow(4, Blanks(4), Colours(4, 'b')).Background(4, 1, 1, 8); }},
      {"row 25 in the span",
       [] {
         (void)SceneSheet(RowSpan{24, 25});
       }},
      {"a row not yet given",
       [] {
         (void)SceneSheet(RowSpan{4, 5}).Row(4);
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fault);
    EXPECT_THROW(test.build(), SceneDataError);
  }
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

  const CursorPosition run_end[] = {{9, 40}};
  const Scene scene = SceneFromSheet("paused", sheet, CursorPosition{9, 1}, run_end);
  ASSERT_EQ(scene.items().size(), 3u);
  EXPECT_EQ(std::get<ColorRun>(scene.items()[0]).text.size(), 40u);
  EXPECT_EQ(std::get<PausePoint>(scene.items()[1]).seconds, 1);

  const CursorPosition inside_a_run[] = {{9, 39}};
  EXPECT_THROW(SceneFromSheet("inside", sheet, CursorPosition{9, 1}, inside_a_run), SceneDataError);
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
  const SceneSheet sheet = SceneSheet({3, 4}).Rows(p, c);
  EXPECT_THROW(SceneFromSheet("gap", sheet, CursorPosition{3, 1}), SceneDataError);
}

}  // namespace
}  // namespace dawn
