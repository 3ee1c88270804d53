/*
 * Checks that a scene is painted cell for cell on the text screen, and that the Scene constructor
 * refuses data that break its rules. DrawScene takes the items in order: runs are printed on the
 * TextScreen, and pauses go to the callback it is given. The tests forward that callback to
 * RecordingMusicServices, which is tied to the same screen and records how it looked at the call,
 * so a pause can be examined after drawing has ended.
 */
#include "scenes/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/text_screen.h"
#include "testing/recording_music_services.h"

namespace dawn {
namespace {

using testing::RecordingMusicServices;

// Makes a run of one repeated glyph, so the text of a row shows which run painted it. Zero cells
// gives the empty run that the rejection test needs; a negative count would become a huge length
// in the cast.
ColorRun Cells(int foreground, int background, char glyph, int cells) {
  return ColorRun{foreground, background, std::string(static_cast<std::size_t>(cells), glyph)};
}

// Both end columns are included, and columns count from 1. Each cell gives one byte, its glyph
// code.
std::string RowText(const TextScreen& screen, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(screen.At(row, column).glyph));
  }
  return text;
}

TEST(DrawScene, RunCrossingARowEndIsSplitAndLandsOnBothRows) {
  // The runs have 70 + 20 + 70 = 160 cells, exactly two rows. The b run starts in column 71, so 10
  // of its cells fit on row 3 and the other 10 open row 4.
  const Scene scene("crossing", {3, 4}, CursorPosition{3, 1},
                    {Cells(1, 0, 'a', 70), Cells(2, 0, 'b', 20), Cells(3, 0, 'c', 70)});
  TextScreen screen;
  RecordingMusicServices services(screen);

  DrawScene(scene, screen, [&](std::int32_t seconds) { services.SleepSeconds(seconds); });

  EXPECT_EQ(RowText(screen, 3, 1, 80), std::string(70, 'a') + std::string(10, 'b'));
  EXPECT_EQ(RowText(screen, 4, 1, 80), std::string(10, 'b') + std::string(70, 'c'));
  // Colour 2 on black must hold on both sides of the row end; column 11 of row 4 is the first cell
  // of the c run.
  EXPECT_EQ(screen.At(3, 71).attribute, 0x02);
  EXPECT_EQ(screen.At(4, 10).attribute, 0x02);
  EXPECT_EQ(screen.At(4, 11).attribute, 0x03);
  EXPECT_EQ(RowText(screen, 5, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_row(), 4);
  // Column 81 means that column 80 has been printed and the cursor has not moved on to the next
  // row.
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_TRUE(services.calls().empty());
}

TEST(DrawScene, SceneEndingAtRow24Column80LeavesTheScreenUnscrolled) {
  TextScreen screen;
  // A scroll would carry this word off row 1. The text on row 25 shows whether the scene printed
  // below its own span.
  screen.PrintText("top");
  screen.Locate(25, 1);
  screen.PrintText("bottom");
  // One run over both rows: a piece that crossed the row end would scroll.
  const Scene scene("bottom rows", {23, 24}, CursorPosition{23, 1}, {Cells(11, 0, 'x', 160)});
  RecordingMusicServices services(screen);

  DrawScene(scene, screen, [&](std::int32_t seconds) { services.SleepSeconds(seconds); });

  EXPECT_EQ(RowText(screen, 1, 1, 3), "top");
  EXPECT_EQ(RowText(screen, 23, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(RowText(screen, 24, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(RowText(screen, 25, 1, 6), "bottom");
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 81);
}

TEST(DrawScene, SceneWithoutStartPositionPrintsFromTheCursor) {
  TextScreen screen;
  screen.Locate(7, 1);
  // Without a start position the Locate above decides where printing begins. Row 1 is checked as
  // well, since a jump to the top of the screen would leave its traces there.
  const Scene scene("no start", {7, 7}, std::nullopt, {Cells(14, 0, 'y', 80)});
  RecordingMusicServices services(screen);

  DrawScene(scene, screen, [&](std::int32_t seconds) { services.SleepSeconds(seconds); });

  EXPECT_EQ(RowText(screen, 7, 1, 80), std::string(80, 'y'));
  EXPECT_EQ(RowText(screen, 1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_row(), 7);
}

TEST(DrawScene, StartPositionMovesTheCursorButKeepsItsVisibilityAndShape) {
  TextScreen screen;
  // After the position come visibility, 1, and the cursor shape, 2 to 3. These three must survive
  // the move to row 5, while nothing may be printed at the old place.
  screen.Locate(20, 40, 1, 2, 3);
  const Scene scene("start", {5, 5}, CursorPosition{5, 1}, {Cells(9, 0, 'z', 80)});
  RecordingMusicServices services(screen);

  DrawScene(scene, screen, [&](std::int32_t seconds) { services.SleepSeconds(seconds); });

  EXPECT_EQ(RowText(screen, 5, 1, 80), std::string(80, 'z'));
  EXPECT_EQ(RowText(screen, 20, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_start(), 2);
  EXPECT_EQ(screen.cursor_stop(), 3);
}

TEST(DrawScene, PauseSleepsWithTheRunsBeforeItOnScreenAndEachRunInItsOwnColours) {
  TextScreen screen;
  // Colours left over from earlier printing must not reach the scene, so these differ from those
  // of both runs.
  screen.SetColor(4, 2);
  const Scene scene("paused", {1, 1}, CursorPosition{1, 1},
                    {Cells(1, 0, 'a', 40), PausePoint{1}, Cells(18, 7, 'b', 40)});
  RecordingMusicServices services(screen);

  DrawScene(scene, screen, [&](std::int32_t seconds) { services.SleepSeconds(seconds); });

  ASSERT_EQ(services.calls().size(), 1u);
  // The recorded screen is the one at the moment of the sleep: 40 cells of a, and column 41 still
  // with the attribute 0x07 of an untouched cell.
  const auto& pause = services.calls()[0];
  EXPECT_EQ(pause.kind, RecordingMusicServices::CallKind::kSleepSeconds);
  EXPECT_EQ(pause.seconds, 1);
  EXPECT_EQ(RowText(pause.screen, 1, 1, 80), std::string(40, 'a') + std::string(40, ' '));
  EXPECT_EQ(pause.screen.At(1, 41).attribute, 0x07);
  EXPECT_EQ(screen.At(1, 40), (Cell{'a', 0x01}));
  // Foreground 18 is colour 2 with blinking, 2 + 16. The attribute byte keeps blinking in its top
  // bit and the background in the next three: 0x80 + 0x70 + 0x02 = 0xF2.
  EXPECT_EQ(screen.At(1, 41), (Cell{'b', 0xF2}));
}

TEST(Scene, CountsItsRunsAndPauses) {
  // The 50 + 60 + 50 = 160 cells fill two rows. The last two runs share foreground 2 and differ
  // only in background, which is enough to make them separate runs.
  const Scene scene(
      "counted", {2, 3}, CursorPosition{2, 1},
      {Cells(1, 0, 'a', 50), PausePoint{1}, Cells(2, 0, 'b', 60), Cells(2, 7, 'c', 50)});
  EXPECT_EQ(scene.run_count(), 3u);
  EXPECT_EQ(scene.pause_count(), 1u);
  EXPECT_EQ(scene.rows(), (RowSpan{2, 3}));
}

TEST(Scene, RejectsDataThatBreakTheSceneRules) {
  struct Case {
    const char* rule;
    RowSpan rows;
    std::optional<CursorPosition> start;
    std::vector<SceneItem> items;
  };
  const CursorPosition top{1, 1};
  // The cases with two runs still add up to 80 cells, 40 + 40 or 0 + 80, so the number of cells
  // cannot be what fails them. Runs of equal colours are refused even with a pause between them.
  // Foregrounds 32 and -1 lie just outside 0 to 31, and background 8 just above 0 to 7.
  const Case cases[] = {
      {"no items", {1, 1}, top, {}},
      {"pause first", {1, 1}, top, {PausePoint{1}, Cells(1, 0, 'a', 80)}},
      {"pause last", {1, 1}, top, {Cells(1, 0, 'a', 80), PausePoint{1}}},
      {"two pauses in a row",
       {1, 1},
       top,
       {Cells(1, 0, 'a', 40), PausePoint{1}, PausePoint{1}, Cells(2, 0, 'b', 40)}},
      {"zero-second pause",
       {1, 1},
       top,
       {Cells(1, 0, 'a', 40), PausePoint{0}, Cells(2, 0, 'b', 40)}},
      {"equal runs in a row", {1, 1}, top, {Cells(1, 0, 'a', 40), Cells(1, 0, 'b', 40)}},
      {"equal runs about a pause",
       {1, 1},
       top,
       {Cells(1, 0, 'a', 40), PausePoint{1}, Cells(1, 0, 'b', 40)}},
      {"empty run", {1, 1}, top, {Cells(2, 0, 'a', 0), Cells(1, 0, 'a', 80)}},
      {"part of a row", {1, 1}, top, {Cells(1, 0, 'a', 79)}},
      {"more than the span", {1, 1}, top, {Cells(1, 0, 'a', 160)}},
      {"row 25", {25, 25}, CursorPosition{25, 1}, {Cells(1, 0, 'a', 80)}},
      {"span past row 24", {24, 25}, CursorPosition{24, 1}, {Cells(1, 0, 'a', 160)}},
      {"span backwards", {3, 2}, CursorPosition{3, 1}, {Cells(1, 0, 'a', 80)}},
      {"start off column 1", {1, 1}, CursorPosition{1, 5}, {Cells(1, 0, 'a', 80)}},
      {"start off the first row", {1, 2}, CursorPosition{2, 1}, {Cells(1, 0, 'a', 160)}},
      {"foreground 32", {1, 1}, top, {Cells(32, 0, 'a', 80)}},
      {"negative foreground", {1, 1}, top, {Cells(-1, 0, 'a', 80)}},
      {"background 8", {1, 1}, top, {Cells(1, 8, 'a', 80)}},
      {"line feed in a run", {1, 1}, top, {Cells(1, 0, '\n', 80)}},
      {"cursor move in a run", {1, 1}, top, {Cells(1, 0, '\x1c', 80)}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.rule);
    // Only the type of the exception is compared, so a new case should break just the rule it
    // names and keep the others.
    EXPECT_THROW(Scene("bad", test.rows, test.start, test.items), SceneDataError);
  }
}

}  // namespace
}  // namespace dawn
