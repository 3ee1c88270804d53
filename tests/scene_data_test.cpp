/*
 * Pins the show's scenes against tables of expected values, so that a slip in their data shows up
 * as a failing cell, count or colour. Each scene is looked at in two forms: its list of items,
 * colour runs and pauses in drawing order, and its sheet, which gives the finished cell at a row
 * and column. The run, pause and cell counts come from the items; the pinned cells, sky bands,
 * titles, blinking cells and backgrounds come from the sheets. Several tables are matched to
 * kShowScenes by position alone, so a change to the order of the scenes must be made in them too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "scenes/show_scenes.h"

namespace dawn {
namespace {

using CellSet = std::set<std::tuple<int, int>>;

// A scene's sheet, by the scene's name.
const SceneSheet& SheetOf(std::string_view name) {
  for (const ShowScene& scene : kShowScenes) {
    if (scene.name == name) return scene.sheet();
  }
  // A mistyped scene name in a table ends the test with an exception instead of quietly checking
  // some other scene.
  throw std::invalid_argument(std::string(name));
}

// The run count sees where along the rows the colour changes: a colour
// boundary moved, added or lost changes it. It sees no glyph, and no run
// recoloured to a colour unlike both its neighbours; the counts of cells per
// colour and per glyph below pin those.
TEST(SceneData, EverySceneHasItsSpanStartRunsAndPauses) {
  struct Expected {
    RowSpan rows;
    std::optional<CursorPosition> start;
    std::size_t runs;
    std::size_t pauses;
  };
  // One row for each entry of kShowScenes, in the same order. The first scene gives no start
  // position, the ninth covers only the lower half of the screen, and only the last has pauses.
  const Expected expected[] = {
      {{1, 24}, std::nullopt, 305, 0},           {{1, 24}, CursorPosition{1, 1}, 285, 0},
      {{1, 24}, CursorPosition{1, 1}, 233, 0},   {{1, 12}, CursorPosition{1, 1}, 42, 0},
      {{1, 12}, CursorPosition{1, 1}, 42, 0},    {{1, 12}, CursorPosition{1, 1}, 44, 0},
      {{1, 12}, CursorPosition{1, 1}, 40, 0},    {{1, 12}, CursorPosition{1, 1}, 201, 0},
      {{13, 24}, CursorPosition{13, 1}, 182, 0}, {{1, 24}, CursorPosition{1, 1}, 215, 5},
  };
  // The bound is the size of kShowScenes, so a scene added there needs its own row in this table
  // before the loop may reach it, and likewise in kCellCounts.
  for (std::size_t i = 0; i < std::size(kShowScenes); ++i) {
    SCOPED_TRACE(kShowScenes[i].name);
    const Scene& scene = kShowScenes[i].scene();
    // The name is held twice, in the table and in the scene itself, and so is the row span, in the
    // scene and in its sheet; both copies have to agree.
    EXPECT_EQ(scene.name(), kShowScenes[i].name);
    EXPECT_EQ(scene.rows(), expected[i].rows);
    EXPECT_EQ(kShowScenes[i].sheet().rows(), expected[i].rows);
    EXPECT_EQ(scene.start(), expected[i].start);
    EXPECT_EQ(scene.run_count(), expected[i].runs);
    EXPECT_EQ(scene.pause_count(), expected[i].pauses);
  }
}

// Each scene's cells counted by colour (foreground, blink included, and
// background) and by glyph, from its colour blocks, the lists after them and
// its pictures. Letters are left to TitleRowsSpellTheTitles; every other glyph
// is listed.
struct CellCounts {
  // Keyed by foreground and background. The counts of a scene add up to its area: the 24 rows of
  // OpeningScene give 222 + 1 + 958 + 583 + 140 + 12 + 4 = 1920, which is 24 * 80.
  std::map<std::pair<int, int>, int> per_colour;
  // Adds up to the same area less the letters: OpeningScene's glyphs come to 1904, 16 short of
  // 1920, and its title has 16 letters.
  std::map<int, int> per_glyph;
};

// clang-format off
const CellCounts kCellCounts[] = {
    // OpeningScene
    {{{{1, 0}, 222}, {{7, 0}, 1}, {{8, 0}, 958}, {{11, 0}, 583}, {{14, 0}, 140}, {{15, 0}, 12},
      {{24, 0}, 4}},
     {{0x0F, 1}, {0x20, 736}, {0xB0, 149}, {0xB1, 143}, {0xB2, 139}, {0xB3, 13}, {0xB6, 1},
      {0xB7, 4}, {0xBA, 55}, {0xBB, 6}, {0xBC, 5}, {0xBD, 1}, {0xBF, 4}, {0xC0, 4}, {0xC1, 1},
      {0xC2, 2}, {0xC4, 334}, {0xC8, 6}, {0xC9, 5}, {0xCD, 156}, {0xD3, 4}, {0xD6, 1}, {0xD9, 9},
      {0xDA, 8}, {0xDB, 77}, {0xDC, 40}}},
    // SunriseFrame1
    {{{{1, 0}, 222}, {{7, 0}, 1}, {{8, 0}, 878}, {{11, 0}, 623}, {{14, 0}, 180}, {{15, 0}, 12},
      {{24, 0}, 4}},
     {{0x0F, 1}, {0x20, 736}, {0xB0, 149}, {0xB1, 124}, {0xB2, 118}, {0xB3, 13}, {0xB6, 1},
      {0xB7, 4}, {0xBA, 55}, {0xBB, 6}, {0xBC, 5}, {0xBD, 1}, {0xBF, 4}, {0xC0, 4}, {0xC1, 1},
      {0xC2, 2}, {0xC4, 334}, {0xC8, 6}, {0xC9, 5}, {0xCD, 156}, {0xD3, 4}, {0xD6, 1}, {0xD9, 9},
      {0xDA, 8}, {0xDB, 117}, {0xDC, 40}}},
    // SunriseFrame2
    {{{{1, 0}, 222}, {{7, 0}, 1}, {{8, 0}, 759}, {{11, 0}, 715}, {{14, 0}, 207}, {{15, 0}, 12},
      {{24, 0}, 4}},
     {{0x0F, 1}, {0x20, 738}, {0xB0, 128}, {0xB1, 120}, {0xB2, 116}, {0xB3, 13}, {0xB6, 1},
      {0xB7, 4}, {0xBA, 55}, {0xBB, 6}, {0xBC, 5}, {0xBD, 1}, {0xBF, 4}, {0xC0, 4}, {0xC1, 1},
      {0xC2, 1}, {0xC4, 333}, {0xC8, 6}, {0xC9, 5}, {0xCD, 156}, {0xD3, 4}, {0xD6, 1}, {0xD9, 9},
      {0xDA, 8}, {0xDB, 140}, {0xDC, 42}, {0xDD, 1}, {0xDE, 1}}},
    // SunriseFrame3
    {{{{7, 0}, 168}, {{8, 0}, 428}, {{11, 0}, 226}, {{14, 0}, 133}, {{15, 0}, 1}, {{24, 0}, 4}},
     {{0x0F, 1}, {0x20, 142}, {0xB0, 218}, {0xB1, 186}, {0xB2, 116}, {0xBA, 22}, {0xBB, 1},
      {0xC4, 75}, {0xC9, 1}, {0xCD, 78}, {0xDB, 91}, {0xDC, 11}, {0xDD, 1}, {0xDE, 1}}},
    // SunriseFrame4
    {{{{7, 0}, 386}, {{8, 0}, 287}, {{11, 0}, 150}, {{14, 0}, 133}, {{24, 0}, 4}},
     {{0x0F, 1}, {0x20, 142}, {0xB0, 136}, {0xB1, 196}, {0xB2, 188}, {0xBA, 22}, {0xBB, 1},
      {0xC4, 75}, {0xC9, 1}, {0xCD, 78}, {0xDB, 91}, {0xDC, 11}, {0xDD, 1}, {0xDE, 1}}},
    // SunriseFrame5
    {{{{0, 7}, 187}, {{7, 0}, 157}, {{8, 0}, 309}, {{8, 7}, 20}, {{11, 0}, 149}, {{14, 0}, 133},
      {{15, 0}, 1}, {{24, 0}, 4}},
     {{0x0F, 1}, {0x20, 142}, {0xB0, 146}, {0xB1, 232}, {0xB2, 142}, {0xBA, 22}, {0xBB, 1},
      {0xC4, 75}, {0xC9, 1}, {0xCD, 78}, {0xDB, 91}, {0xDC, 11}, {0xDD, 1}, {0xDE, 1}}},
    // SunriseFrame6
    {{{{7, 0}, 442}, {{8, 0}, 231}, {{11, 0}, 150}, {{14, 0}, 133}, {{24, 0}, 4}},
     {{0x20, 65}, {0xB0, 78}, {0xB1, 265}, {0xB2, 255}, {0xBA, 22}, {0xBB, 1}, {0xC4, 75},
      {0xC9, 1}, {0xCD, 78}, {0xDB, 91}, {0xDC, 11}, {0xDD, 1}, {0xDE, 1}}},
    // SunriseFrame7
    {{{{7, 0}, 360}, {{8, 0}, 231}, {{11, 0}, 150}, {{14, 0}, 215}, {{24, 0}, 4}},
     {{0x20, 65}, {0xB0, 162}, {0xB1, 210}, {0xB2, 228}, {0xBA, 22}, {0xBB, 1}, {0xC4, 75},
      {0xC9, 1}, {0xCD, 78}, {0xDB, 91}, {0xDC, 11}}},
    // SunriseFrame8
    {{{{8, 0}, 301}, {{11, 0}, 566}, {{14, 0}, 93}},
     {{0x20, 440}, {0xB3, 13}, {0xB6, 1}, {0xB7, 4}, {0xBA, 33}, {0xBB, 5}, {0xBC, 5}, {0xBD, 1},
      {0xBF, 4}, {0xC0, 4}, {0xC1, 1}, {0xC2, 1}, {0xC4, 258}, {0xC8, 6}, {0xC9, 4}, {0xCD, 78},
      {0xD3, 4}, {0xD6, 1}, {0xD9, 9}, {0xDA, 8}, {0xDB, 40}, {0xDC, 40}}},
    // FinaleScene
    {{{{1, 0}, 189}, {{8, 0}, 354}, {{9, 0}, 204}, {{11, 0}, 748}, {{14, 0}, 423}, {{15, 0}, 1},
      {{24, 0}, 1}},
     {{0x0F, 1}, {0x20, 582}, {0xB0, 107}, {0xB1, 226}, {0xB2, 187}, {0xB3, 13}, {0xB6, 1},
      {0xB7, 4}, {0xBA, 55}, {0xBB, 6}, {0xBC, 5}, {0xBD, 1}, {0xBF, 4}, {0xC0, 4}, {0xC1, 1},
      {0xC2, 1}, {0xC4, 333}, {0xC8, 6}, {0xC9, 5}, {0xCD, 156}, {0xD3, 4}, {0xD6, 1}, {0xD9, 9},
      {0xDA, 8}, {0xDB, 140}, {0xDC, 42}, {0xDD, 1}, {0xDE, 1}}},
};
// clang-format on

CellCounts CountCells(const Scene& scene) {
  CellCounts counts;
  for (const SceneItem& item : scene.items()) {
    const auto* run = std::get_if<ColorRun>(&item);
    // A pause draws no cell, so it is left out of the counts.
    if (run == nullptr) continue;
    // Each byte of a run's text is one cell, so the length of the text is the number of cells in
    // that colour.
    counts.per_colour[{run->foreground, run->background}] += static_cast<int>(run->text.size());
    for (const char byte : run->text) {
      // Where char is signed, a box glyph such as 0xDB is a negative value. The cast keeps isalpha
      // within the range it accepts, and the mask turns the byte back into 0xDB as the key. In the
      // C locale that a program starts in, isalpha holds only for ASCII letters, so no glyph from
      // 0x80 up is skipped.
      if (!std::isalpha(static_cast<unsigned char>(byte))) ++counts.per_glyph[byte & 0xFF];
    }
  }
  return counts;
}

TEST(SceneData, EverySceneHasItsCellsPerColourAndPerGlyph) {
  for (std::size_t i = 0; i < std::size(kShowScenes); ++i) {
    SCOPED_TRACE(kShowScenes[i].name);
    const CellCounts counts = CountCells(kShowScenes[i].scene());
    // The whole maps are compared, so a colour or glyph that the table does not list fails the
    // test just as a wrong count does.
    EXPECT_EQ(counts.per_colour, kCellCounts[i].per_colour);
    EXPECT_EQ(counts.per_glyph, kCellCounts[i].per_glyph);
  }
}

TEST(SceneData, FinalePausesComeAfterTheirCellsBetweenRunsOfOtherColours) {
  std::vector<CursorPosition> pause_cells;
  std::vector<std::pair<int, int>> colours_around;
  // Cells drawn so far. The finale starts at row 1, column 1, and its runs follow one another
  // across rows of 80, so this number alone gives the position of the last cell drawn.
  int cells = 0;
  // Null until the first run is seen, so the scene has to open with a run rather than a pause.
  const ColorRun* before = nullptr;
  bool pause_pending = false;
  for (const SceneItem& item : FinaleScene().items()) {
    if (std::holds_alternative<PausePoint>(item)) {
      EXPECT_EQ(std::get<PausePoint>(item).seconds, 1);
      // The position of the last cell drawn before the pause. Subtracting one first keeps column
      // 80 on its own row: 80 cells give row 1, column 80, and 139 cells give row 2, column 59,
      // the first pause expected below.
      pause_cells.push_back({1 + (cells - 1) / 80, 1 + (cells - 1) % 80});
      pause_pending = true;
      continue;
    }
    const auto& run = std::get<ColorRun>(item);
    // The colour after a pause is known only when the next run comes, so the pair is recorded here
    // and not at the pause itself. A pause with no run after it would add a cell but no pair, and
    // the lists below would no longer match.
    if (pause_pending) colours_around.emplace_back(before->foreground, run.foreground);
    pause_pending = false;
    before = &run;
    cells += static_cast<int>(run.text.size());
  }
  const std::vector<CursorPosition> expected_cells = {
      {2, 59}, {7, 79}, {12, 22}, {17, 8}, {17, 75}};
  // The two foregrounds differ in each pair, so these pauses fall where a run ends anyway and none
  // of them splits a run of a single colour.
  const std::vector<std::pair<int, int>> expected_colours = {
      {14, 15}, {9, 11}, {8, 11}, {11, 8}, {14, 11}};
  EXPECT_EQ(pause_cells, expected_cells);
  EXPECT_EQ(colours_around, expected_colours);
}

// Cells pinned by hand from the pictures, their colour blocks and the lists
// after them, to catch a slip in the transcription.
TEST(SceneData, PinnedCellsHoldTheirGlyphsAndColours) {
  // Rows and columns count from 1 and are places on the screen, not within the scene's span:
  // SunriseFrame8 begins at row 13, and its cells are still pinned at rows 15 to 24.
  struct Pinned {
    const char* scene;
    int row;
    int column;
    SceneCell cell;
  };
  const Pinned pinned[] = {
      {"OpeningScene", 1, 1, {0xC9, 11, 0}},    {"OpeningScene", 24, 80, {0xBC, 11, 0}},
      {"OpeningScene", 20, 80, {0xB6, 11, 0}},  {"OpeningScene", 2, 29, {0x20, 24, 0}},
      {"OpeningScene", 2, 33, {'D', 14, 0}},    {"OpeningScene", 2, 60, {0x20, 15, 0}},
      {"OpeningScene", 3, 65, {0x0F, 7, 0}},    {"OpeningScene", 12, 23, {0xC2, 8, 0}},
      {"OpeningScene", 13, 23, {0xC1, 8, 0}},   {"OpeningScene", 15, 32, {0x20, 14, 0}},
      {"OpeningScene", 9, 38, {0xDC, 14, 0}},   {"SunriseFrame1", 12, 23, {0xC2, 8, 0}},
      {"SunriseFrame1", 16, 13, {0xC8, 11, 0}}, {"SunriseFrame1", 7, 33, {0xB0, 8, 0}},
      {"SunriseFrame2", 12, 23, {0x20, 11, 0}}, {"SunriseFrame2", 22, 47, {0x20, 11, 0}},
      {"SunriseFrame2", 10, 30, {0xDE, 14, 0}}, {"SunriseFrame2", 10, 52, {0xDD, 14, 0}},
      {"SunriseFrame3", 3, 2, {0x20, 11, 0}},   {"SunriseFrame3", 9, 2, {0xB0, 7, 0}},
      {"SunriseFrame4", 2, 60, {0x20, 11, 0}},  {"SunriseFrame4", 3, 65, {0x0F, 8, 0}},
      {"SunriseFrame4", 3, 32, {0x20, 7, 0}},   {"SunriseFrame5", 2, 60, {0x20, 15, 0}},
      {"SunriseFrame5", 8, 2, {0xB2, 0, 7}},    {"SunriseFrame5", 8, 13, {0xB0, 8, 7}},
      {"SunriseFrame5", 8, 33, {0xDB, 14, 0}},  {"SunriseFrame5", 8, 50, {0xB2, 7, 0}},
      {"SunriseFrame5", 8, 71, {0xB2, 0, 7}},   {"SunriseFrame5", 9, 31, {0xDC, 14, 0}},
      {"SunriseFrame5", 10, 20, {0xB2, 0, 7}},  {"SunriseFrame5", 11, 79, {0xB0, 0, 7}},
      {"SunriseFrame6", 3, 65, {0xB1, 8, 0}},   {"SunriseFrame7", 9, 2, {0xB0, 14, 0}},
      {"SunriseFrame7", 10, 30, {0xB2, 7, 0}},  {"SunriseFrame7", 10, 52, {0xB2, 7, 0}},
      {"SunriseFrame3", 12, 23, {0x20, 11, 0}}, {"SunriseFrame6", 2, 60, {0x20, 11, 0}},
      {"SunriseFrame7", 2, 60, {0x20, 11, 0}},  {"SunriseFrame8", 16, 3, {0xDA, 11, 0}},
      {"SunriseFrame8", 20, 30, {0xDA, 11, 0}}, {"SunriseFrame8", 23, 3, {0xC4, 8, 0}},
      {"SunriseFrame8", 15, 23, {0xDC, 14, 0}}, {"SunriseFrame8", 22, 77, {0xDC, 14, 0}},
      {"SunriseFrame8", 24, 1, {0xC8, 11, 0}},  {"FinaleScene", 3, 65, {0x0F, 24, 0}},
      {"FinaleScene", 2, 29, {0x20, 14, 0}},    {"FinaleScene", 2, 60, {0x20, 15, 0}},
      {"FinaleScene", 10, 30, {0xDE, 14, 0}},   {"FinaleScene", 11, 2, {0xB2, 14, 0}},
      {"FinaleScene", 17, 5, {0xDB, 14, 0}},    {"FinaleScene", 17, 9, {0xDB, 8, 0}},
      {"FinaleScene", 20, 80, {0xB6, 11, 0}},   {"FinaleScene", 22, 79, {0xDC, 14, 0}},
  };
  for (const Pinned& pin : pinned) {
    // The scene and position go into the trace because a failed comparison of two cells would not
    // by itself tell which pin it was.
    SCOPED_TRACE(::testing::Message()
                 << pin.scene << " row " << pin.row << " column " << pin.column);
    EXPECT_EQ(SheetOf(pin.scene).At(pin.row, pin.column), pin.cell);
  }
}

// The sky beside the sun, frame by frame, read at column 2: each scene's own
// rows and the rows it takes from others must give these bands.
TEST(SceneData, SkyBandsAtTheLeftEdgeFollowTheSunrise) {
  // The background is listed as well because SunriseFrame5 draws part of its sky in colour 0 on
  // background 7, where the other frames here have background 0.
  struct Band {
    std::uint8_t glyph;
    int foreground;
    int background;
  };
  constexpr std::uint8_t kBlank = 0x20, kLight = 0xB0, kMedium = 0xB1, kDark = 0xB2;
  // Index 8, SunriseFrame8, is left out: it covers rows 13 to 24 and has none of the rows read
  // here. The order has to be that of the columns in the table below.
  const ShowScene* const frames[] = {&kShowScenes[0], &kShowScenes[1], &kShowScenes[2],
                                     &kShowScenes[3], &kShowScenes[4], &kShowScenes[5],
                                     &kShowScenes[6], &kShowScenes[7], &kShowScenes[9]};
  // Rows 3-11; columns: OpeningScene, SunriseFrame1-7, FinaleScene.
  const Band bands[9][9] = {
      {{kBlank, 1, 0},
       {kBlank, 1, 0},
       {kBlank, 1, 0},
       {kBlank, 11, 0},
       {kBlank, 8, 0},
       {kBlank, 8, 0},
       {kMedium, 8, 0},
       {kMedium, 8, 0},
       {kBlank, 11, 0}},
      {{kBlank, 1, 0},
       {kBlank, 1, 0},
       {kBlank, 1, 0},
       {kLight, 8, 0},
       {kMedium, 8, 0},
       {kMedium, 8, 0},
       {kDark, 8, 0},
       {kDark, 8, 0},
       {kMedium, 1, 0}},
      {{kBlank, 1, 0},
       {kBlank, 1, 0},
       {kBlank, 1, 0},
       {kLight, 8, 0},
       {kDark, 8, 0},
       {kDark, 8, 0},
       {kLight, 7, 0},
       {kLight, 7, 0},
       {kLight, 9, 0}},
      {{kLight, 8, 0},
       {kLight, 8, 0},
       {kLight, 8, 0},
       {kMedium, 8, 0},
       {kLight, 7, 0},
       {kLight, 7, 0},
       {kMedium, 7, 0},
       {kMedium, 7, 0},
       {kDark, 1, 0}},
      {{kMedium, 8, 0},
       {kMedium, 8, 0},
       {kMedium, 8, 0},
       {kMedium, 8, 0},
       {kLight, 7, 0},
       {kMedium, 7, 0},
       {kDark, 7, 0},
       {kDark, 7, 0},
       {kMedium, 9, 0}},
      {{kDark, 8, 0},
       {kDark, 8, 0},
       {kDark, 8, 0},
       {kDark, 8, 0},
       {kMedium, 7, 0},
       {kDark, 0, 7},
       {kMedium, 7, 0},
       {kMedium, 7, 0},
       {kDark, 9, 0}},
      {{kLight, 8, 0},
       {kLight, 8, 0},
       {kLight, 8, 0},
       {kLight, 7, 0},
       {kMedium, 7, 0},
       {kMedium, 0, 7},
       {kDark, 7, 0},
       {kLight, 14, 0},
       {kLight, 14, 0}},
      {{kMedium, 8, 0},
       {kMedium, 8, 0},
       {kMedium, 8, 0},
       {kMedium, 7, 0},
       {kDark, 7, 0},
       {kMedium, 0, 7},
       {kMedium, 7, 0},
       {kDark, 7, 0},
       {kMedium, 14, 0}},
      {{kDark, 8, 0},
       {kDark, 8, 0},
       {kDark, 8, 0},
       {kDark, 7, 0},
       {kDark, 7, 0},
       {kLight, 0, 7},
       {kDark, 7, 0},
       {kLight, 14, 0},
       {kDark, 14, 0}},
  };
  // The table is indexed by row first and frame second, with row 3 at index 0. Read along a row it
  // shows the bands climbing: the light shade in colour 8 is first met at row 6 in OpeningScene,
  // and at row 4 by SunriseFrame3.
  for (int row = 3; row <= 11; ++row) {
    for (std::size_t frame = 0; frame < std::size(frames); ++frame) {
      SCOPED_TRACE(::testing::Message() << frames[frame]->name << " row " << row);
      const Band& band = bands[row - 3][frame];
      // The expected cell stands in parentheses because the macro would otherwise split its braces
      // at the commas into further arguments.
      EXPECT_EQ(frames[frame]->sheet().At(row, 2),
                (SceneCell{band.glyph, band.foreground, band.background}));
    }
  }
}

// Reads the columns from first to last, both included, as raw glyph bytes. The result is not
// UTF-8: a border cell comes out as the single byte 0xBA.
std::string Glyphs(const SceneSheet& sheet, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(sheet.At(row, column).glyph));
  }
  return text;
}

TEST(SceneData, TitleRowsSpellTheTitles) {
  // The ranges fit the titles exactly: columns 33 to 50 are 18 cells for 18 characters, and
  // columns 23 to 59 are 37 for the spaced-out title with its leading blank.
  EXPECT_EQ(Glyphs(SheetOf("OpeningScene"), 2, 33, 50), "Dawn Over Ridgeway");
  EXPECT_EQ(Glyphs(SheetOf("FinaleScene"), 2, 23, 59), " D a w n    O v e r   R I D G E W A Y");
  for (const auto& scene : kShowScenes) {
    const SceneSheet& sheet = scene.sheet();
    // A sheet that starts below row 2 has no title row to read; this passes over SunriseFrame8,
    // which starts at row 13.
    if (sheet.rows().first > 2) continue;
    SCOPED_TRACE(scene.name);
    // Only the cells outside columns 23 to 59 are compared here, since that stretch holds the
    // titles and differs from scene to scene. The border glyph stands in columns 1 and 80 with
    // blanks up to the title area.
    EXPECT_EQ(Glyphs(sheet, 2, 1, 22), "\xBA" + std::string(21, ' '));
    EXPECT_EQ(Glyphs(sheet, 2, 60, 80), std::string(20, ' ') + "\xBA");
  }
}

// Collects the positions of the cells for which the test holds, looking only at rows within the
// sheet's own span. The test is a plain function pointer, so a lambda passed here cannot capture
// anything. Because the result is a set, it can be compared with an expected one however either
// was filled.
CellSet CellsWhere(const SceneSheet& sheet, bool (*holds)(const SceneCell&)) {
  CellSet cells;
  for (int row = sheet.rows().first; row <= sheet.rows().last; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (holds(sheet.At(row, column))) cells.emplace(row, column);
    }
  }
  return cells;
}

TEST(SceneData, BlinkingCellsAreTheRow2BlanksOfTheEarlyScenesAndTheFinalesSkyLight) {
  const CellSet row2_blanks = {{2, 29}, {2, 30}, {2, 31}, {2, 32}};
  for (const auto& scene : kShowScenes) {
    SCOPED_TRACE(scene.name);
    const SceneSheet& sheet = scene.sheet();
    // A foreground of 16 or more is a blinking colour: 24 is colour 8 with 16 added for the blink.
    const auto blinking =
        CellsWhere(sheet, [](const SceneCell& cell) { return cell.foreground >= 16; });
    // Scenes are told apart by the address of the function that builds them, so this branch does
    // not depend on the finale's name or place in the table.
    if (scene.scene == &FinaleScene) {
      EXPECT_EQ(blinking, (CellSet{{3, 65}}));
    } else if (sheet.rows().first == 1) {
      EXPECT_EQ(blinking, row2_blanks);
      // The set above gives only the positions; this also pins the glyph and the exact colour,
      // since a different blinking foreground would yield the same set.
      for (int column = 29; column <= 32; ++column) {
        EXPECT_EQ(sheet.At(2, column), (SceneCell{0x20, 24, 0}));
      }
    } else {
      // Left for a scene that does not start at row 1, SunriseFrame8, which therefore has no row 2
      // to blink in.
      EXPECT_TRUE(blinking.empty());
    }
  }
}

TEST(SceneData, OnlySunriseFrame5HasLightGreyBackgrounds) {
  CellSet frame5_cells;
  // Each entry is a row, its first column and its last, both included. The stretches hold 40, 57,
  // 55 and 55 cells for rows 8 to 11, 207 in all, the same as the 187 and 20 cells on background 7
  // in this scene's entry of kCellCounts.
  const int ranges[][3] = {{8, 2, 32},  {8, 71, 79},  {9, 2, 30},  {9, 52, 79},
                           {10, 2, 29}, {10, 53, 79}, {11, 2, 29}, {11, 53, 79}};
  for (const auto& [row, first, last] : ranges) {
    for (int column = first; column <= last; ++column) frame5_cells.emplace(row, column);
  }
  for (const auto& scene : kShowScenes) {
    SCOPED_TRACE(scene.name);
    const SceneSheet& sheet = scene.sheet();
    const auto light_grey =
        CellsWhere(sheet, [](const SceneCell& cell) { return cell.background == 7; });
    const auto black =
        CellsWhere(sheet, [](const SceneCell& cell) { return cell.background == 0; });
    const bool frame5 = scene.scene == &SunriseFrame5;
    // The other scenes are compared with an empty set, so a single stray cell on this background
    // fails there too.
    EXPECT_EQ(light_grey, frame5 ? frame5_cells : CellSet());
    // The two sets together must fill the sheet, which rules out a third background colour. For
    // SunriseFrame5 that is 207 + 753 = 960 cells, 12 rows of 80.
    EXPECT_EQ(light_grey.size() + black.size(), 80u * sheet.rows().count());
  }
}

}  // namespace
}  // namespace dawn
