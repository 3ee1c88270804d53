/*
 * Renders model screens to terminal bytes, plays them into an emulated terminal and compares what
 * that shows with the model. Put, RandomScreen, Mutate and AttributeTable make pictures;
 * ExpectShows and ExpectNothingBeyond judge the result. Render appends to the string it is given
 * and works from what the renderer last drew, so the order of Render calls decides whether a frame
 * is a full repaint or a diff, and a string is cleared once written so that its bytes are not
 * played twice. Other tests look at the bytes themselves: colour codes, repeats, length and cursor
 * moves.
 */
#include "screen/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "screen/cp437.h"
#include "screen/text_screen.h"
#include "testing/rep_scan.h"
#include "testing/screen_comparison.h"
#include "testing/vterm_screen.h"

namespace dawn {
namespace {

using testing::VgaColorOf;
using testing::VtermScreen;

// Private mode 2026 is synchronized output: a terminal that supports it holds back drawing between
// these two, so a frame appears at once. Each marker is 8 bytes long.
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

bool IsControlCode(std::uint8_t byte) {
  return byte == 0x07 || (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F);
}

// Sets one cell through the model's own interface.
void Put(TextScreen& screen, int row, int column, std::uint8_t glyph, std::uint8_t attribute) {
  // Mutate draws glyphs from all 256 byte values. A line feed printed as it is could move the
  // cursor instead of filling the cell, so the cell gets the shade 0xB1; 0x00 and 0x0F pass as
  // glyphs.
  if (IsControlCode(glyph)) glyph = 0xB1;
  // Blink travels as 16 added to the foreground: 0x8E, a blinking 14 on 0, becomes SetColor(30,
  // 0).
  screen.SetColor(Foreground(attribute) + (Blinks(attribute) ? 16 : 0), Background(attribute));
  screen.Locate(row, column);
  const char text = static_cast<char>(glyph);
  // The explicit length of 1 keeps glyph 0x00, which a C string would take for its end.
  screen.PrintText(std::string_view(&text, 1));
}

// A busy picture: runs of shade glyphs, box lines, text, blanks of every colour.
TextScreen RandomScreen(std::mt19937& rng) {
  // 0x20 stands twice among the 16 entries, so blanks come up twice as often as any other glyph
  // here.
  static constexpr std::uint8_t kGlyphs[] = {0x20, 0x20, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF,
                                             0xCD, 0xBA, 0xC9, 0x0F, 'A',  'z',  0x00, 0xFF};
  TextScreen screen;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    int column = 1;
    while (column <= TextScreen::kColumns) {
      const int length = std::uniform_int_distribution<int>(1, 30)(rng);
      const std::uint8_t glyph = kGlyphs[rng() % std::size(kGlyphs)];
      const auto attribute = static_cast<std::uint8_t>(rng() & 0xFF);
      // A run is cut at the last column, not carried into the next row: 30 glyphs starting at
      // column 70 fill the 11 cells up to column 80.
      for (int i = 0; i < length && column <= TextScreen::kColumns; ++i, ++column) {
        Put(screen, row, column, glyph, attribute);
      }
    }
  }
  return screen;
}

// Overwrites 1 to 40 short runs in a copy of the base, at most 480 of the 2000 cells, so that a
// diff has much to leave alone. Runs may overlap, the later one winning, and may repeat what was
// there.
TextScreen Mutate(const TextScreen& base, std::mt19937& rng) {
  TextScreen screen = base;
  const int edits = std::uniform_int_distribution<int>(1, 40)(rng);
  for (int i = 0; i < edits; ++i) {
    const int row = std::uniform_int_distribution<int>(1, TextScreen::kRows)(rng);
    const int column = std::uniform_int_distribution<int>(1, TextScreen::kColumns)(rng);
    const int length = std::uniform_int_distribution<int>(1, 12)(rng);
    const auto glyph = static_cast<std::uint8_t>(rng() & 0xFF);
    const auto attribute = static_cast<std::uint8_t>(rng() & 0xFF);
    for (int c = column; c < column + length && c <= TextScreen::kColumns; ++c) {
      Put(screen, row, c, glyph, attribute);
    }
  }
  return screen;
}

// Checks that the terminal shows the model, as far as a user can see it:
// glyph, background, and for a non-blank glyph its foreground and blink; a
// blank never blinks.
void ExpectShows(const VtermScreen& vt, const TextScreen& screen, int rows_shown = 25,
                 int columns_shown = 80) {
  testing::ScreenComparison how;
  how.rows = rows_shown;
  how.columns = columns_shown;
  // Cells outside the compared area are left to ExpectNothingBeyond and the resize test.
  how.beyond = testing::BeyondPicture::kNotCompared;
  // A match gives an empty string, so a failure prints the description of the difference.
  EXPECT_EQ(testing::DescribeDifference(testing::TakeSnapshot(vt), screen, how), "");
}

// REP is CSI, a count, then b. The scan tries each CSI in turn: "\x1b[39b" matches, while
// "\x1b[0;34;41m" stops at the first semicolon and the search goes on from the byte after that
// ESC.
bool HasRep(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    // At least one digit is required, and a sequence cut off by the end of the bytes does not
    // count.
    if (end > at + 2 && end < bytes.size() && bytes[end] == 'b') return true;
  }
  return false;
}

// Strips the 16 marker bytes. An empty frame stays empty, because the renderer writes no markers
// when nothing changed.
std::string Body(const std::string& frame) {
  if (frame.empty()) return frame;
  EXPECT_TRUE(frame.starts_with(kSyncBegin) && frame.ends_with(kSyncEnd));
  return frame.substr(kSyncBegin.size(), frame.size() - kSyncBegin.size() - kSyncEnd.size());
}

struct Mode {
  const char* name;
  TerminalCapabilities caps;
};
// Both colour modes crossed with the three repeat policies.
const Mode kModes[] = {
    {"16 colours", {ColorMode::kSixteen, RepeatPolicy::kOff}},
    {"16 colours, REP after ASCII", {ColorMode::kSixteen, RepeatPolicy::kAfterAscii}},
    {"16 colours, REP", {ColorMode::kSixteen, RepeatPolicy::kAll}},
    {"truecolor", {ColorMode::kTrueColor, RepeatPolicy::kOff}},
    {"truecolor, REP after ASCII", {ColorMode::kTrueColor, RepeatPolicy::kAfterAscii}},
    {"truecolor, REP", {ColorMode::kTrueColor, RepeatPolicy::kAll}},
};

// With kAuto the colour mode follows COLORTERM, where "truecolor" and "24bit" count and
// "TRUECOLOR-ish" does not; an explicit choice wins over it. The repeat policy comes back as asked
// when terminfo offers REP and turns into kOff otherwise.
TEST(DetectCapabilities, ColoursFollowTheChoiceOrCOLORTERMAndRepNeedsTerminfo) {
  constexpr auto k16 = ColorMode::kSixteen;
  constexpr auto kTrue = ColorMode::kTrueColor;
  constexpr auto kOff = RepeatPolicy::kOff;
  constexpr auto kAscii = RepeatPolicy::kAfterAscii;
  constexpr auto kAll = RepeatPolicy::kAll;
  struct Case {
    std::string_view colorterm;
    bool rep;
    ColorChoice colors;
    RepeatPolicy repeat;
    TerminalCapabilities want;
  };
  const Case cases[] = {
      {"truecolor", false, ColorChoice::kAuto, kAll, {kTrue, kOff}},
      {"24bit", true, ColorChoice::kAuto, kAll, {kTrue, kAll}},
      {"", true, ColorChoice::kAuto, kAll, {k16, kAll}},
      {"yes", false, ColorChoice::kAuto, kAll, {k16, kOff}},
      {"TRUECOLOR-ish", false, ColorChoice::kAuto, kAll, {k16, kOff}},
      // Over ssh COLORTERM is often lost: the choice overrides it either way.
      {"truecolor", true, ColorChoice::kSixteen, kAscii, {k16, kAscii}},
      {"24bit", true, ColorChoice::kSixteen, kAscii, {k16, kAscii}},
      {"", true, ColorChoice::kTrueColor, kAscii, {kTrue, kAscii}},
      {"yes", true, ColorChoice::kTrueColor, kAscii, {kTrue, kAscii}},
      {"truecolor", true, ColorChoice::kTrueColor, kAscii, {kTrue, kAscii}},
      // No policy sends REP where terminfo does not offer it.
      {"", false, ColorChoice::kAuto, kAscii, {k16, kOff}},
      {"", false, ColorChoice::kAuto, kOff, {k16, kOff}},
      {"", true, ColorChoice::kAuto, kOff, {k16, kOff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.colorterm) + " rep " + std::to_string(c.rep) + " colors " +
                 std::to_string(static_cast<int>(c.colors)) + " repeat " +
                 std::to_string(static_cast<int>(c.repeat)));
    EXPECT_EQ(DetectCapabilities(c.colorterm, c.rep, c.colors, c.repeat), c.want);
  }
}

// Every attribute twice: in rows 1-4 blinking and steady in turn (k + 128,
// then k), so that blink goes off from one cell to the next; in rows 6-9 in
// order 0-255. The glyph follows the attribute without its flipped blink, so
// a table with every blink flipped differs from this one in blink alone.
TextScreen AttributeTable(std::uint8_t blink_flip) {
  TextScreen screen;
  for (int i = 0; i < 256; ++i) {
    // Gives 128, 0, 129, 1 and so on up to 255, 127: each attribute value once, with blink
    // changing at every step.
    const int in_turn = i / 2 + (i % 2 == 0 ? 0x80 : 0);
    // 256 cells take three full rows and 16 cells of a fourth, so i = 80 lands on row 2, column 1.
    // The letters A to Z are never blank, which makes ExpectShows compare foreground and blink in
    // each cell.
    Put(screen, 1 + i / 80, 1 + i % 80, 0x41 + in_turn % 26,
        static_cast<std::uint8_t>(in_turn ^ blink_flip));
    Put(screen, 6 + i / 80, 1 + i % 80, 0x41 + i % 26, static_cast<std::uint8_t>(i ^ blink_flip));
  }
  return screen;
}

// Beyond the picture itself, the inner loop wants colours that were really sent: a terminal
// default could look right here and differ under the user's own theme.
TEST(TerminalRenderer, EncodesEveryColourAndBlinkCombinationExplicitly) {
  // The first table ends on a blinking cell and the flipped one starts on a
  // steady cell, so the second frame begins by turning blink off.
  const TextScreen table = AttributeTable(0);
  const TextScreen flipped = AttributeTable(0x80);
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    VtermScreen vt(25, 80);
    TerminalRenderer renderer(mode.caps);
    std::string frame(EnterModesSequence());
    for (const TextScreen* screen : {&table, &flipped}) {
      SCOPED_TRACE(screen == &table ? "first frame" : "next frame, every blink flipped");
      renderer.Render(*screen, frame);
      vt.Write(frame);
      frame.clear();
      ExpectShows(vt, *screen);
      // The two copies of the table start in rows 1 and 6.
      for (const int first_row : {1, 6}) {
        for (int i = 0; i < 256; ++i) {
          const auto cell = vt.At(first_row + i / 80, 1 + i % 80);
          EXPECT_EQ(cell.foreground.is_rgb, mode.caps.color_mode == ColorMode::kTrueColor);
          EXPECT_FALSE(cell.foreground.is_default);
          EXPECT_FALSE(cell.background.is_default);
        }
      }
    }
  }
}

TEST(TerminalRenderer, SixteenColourModeUsesAnsiOrderAndBrightCodesNotBold) {
  struct Case {
    int foreground, background;
    const char* sgr;
  };
  // VGA numbers keep blue in bit 0 and red in bit 2, ANSI the other way round, so 1 and 4 trade
  // places and 6 becomes 3. Foregrounds from 8 up use 90 to 97: 14 is 8 + 6, hence 93. 31 is blink
  // plus 15, hence 5 and 97.
  const Case cases[] = {
      {1, 4, "\x1b[0;34;41m"},   // VGA blue on red
      {14, 6, "\x1b[0;93;43m"},  // yellow on brown
      {8, 0, "\x1b[0;90;40m"},   // dark grey
      {31, 7, "\x1b[0;5;97;47m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr);
    TextScreen screen;
    screen.SetColor(c.foreground, c.background);
    screen.ClearScreen();
    screen.PrintText("X");
    TerminalRenderer renderer;
    std::string frame;
    renderer.Render(screen, frame);
    // The glyph has to follow its colour code directly. The leading 0 in the code drops earlier
    // attributes, so the cell does not depend on what was drawn before it.
    EXPECT_NE(frame.find(std::string(c.sgr) + "X"), std::string::npos);
  }
}

TEST(TerminalRenderer, TrueColorUsesTheVgaPalette) {
  TextScreen screen;
  screen.SetColor(6, 1);
  screen.PrintText("X");
  TerminalRenderer renderer({ColorMode::kTrueColor, RepeatPolicy::kOff});
  std::string frame;
  renderer.Render(screen, frame);
  // Colour 6 is the palette's exception: brown is 170,85,0 with its green halved, where the plain
  // pattern would give the dark yellow 170,170,0.
  EXPECT_NE(frame.find("\x1b[0;38;2;170;85;0;48;2;0;0;170mX"), std::string::npos);
}

TEST(TerminalRenderer, DiffAfterFullRepaintShowsExactlyTheNewScreen) {
  // The fixed seed repeats the same pictures on each run with one standard library; the
  // distributions may give other values with another.
  std::mt19937 rng(20240601);
  struct Pair {
    std::string name;
    TextScreen a, b;
  };
  std::vector<Pair> pairs;
  {
    TextScreen blank;
    TextScreen cleared_blue;
    cleared_blue.SetColor(15, 1);
    cleared_blue.ClearScreen();
    TextScreen sun = cleared_blue;
    Put(sun, 12, 40, 0x0F, 0x8E);
    TextScreen last_cell = sun;
    // The bottom right corner is where a terminal can scroll when a glyph is written, which the
    // lines_scrolled_off check below would catch.
    Put(last_cell, 25, 80, 0xDB, 0x4F);
    TextScreen invisible_fg = cleared_blue;  // blanks differing only in foreground
    // 0x9C is foreground 12 with blink on the same background 1. A blank shows neither, so both
    // screens of this pair look alike.
    Put(invisible_fg, 3, 3, 0x20, 0x9C);
    pairs.push_back({"start to blue", blank, cleared_blue});
    pairs.push_back({"one sun", cleared_blue, sun});
    pairs.push_back({"last cell", sun, last_cell});
    pairs.push_back({"back to blank", last_cell, blank});
    pairs.push_back({"invisible foreground", cleared_blue, invisible_fg});
  }
  for (int i = 0; i < 150; ++i) {
    TextScreen a = RandomScreen(rng);
    pairs.push_back({"mutated " + std::to_string(i), a, Mutate(a, rng)});
  }
  for (int i = 0; i < 150; ++i) {
    // Braced initialisers are evaluated left to right, so the two screens draw from rng in a fixed
    // order.
    pairs.push_back({"random " + std::to_string(i), RandomScreen(rng), RandomScreen(rng)});
  }
  for (const Mode& mode : kModes) {
    for (const Pair& pair : pairs) {
      SCOPED_TRACE(std::string(mode.name) + ": " + pair.name);
      // A fresh emulator and renderer for each pair make the first frame a full repaint and the
      // second a diff against it.
      VtermScreen vt(25, 80);
      TerminalRenderer renderer(mode.caps);
      std::string frame(EnterModesSequence());
      renderer.Render(pair.a, frame);
      vt.Write(frame);
      ExpectShows(vt, pair.a);
      frame.clear();
      renderer.Render(pair.b, frame);
      vt.Write(frame);
      ExpectShows(vt, pair.b);
      EXPECT_EQ(vt.lines_scrolled_off(), 0);
      // Stops at the first bad pair; with 305 pairs in six modes, one fault could otherwise fill
      // the log.
      if (HasFailure()) return;
    }
  }
}

TEST(TerminalRenderer, UnchangedFrameWritesNothing) {
  std::mt19937 rng(7);
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    TextScreen screen = RandomScreen(rng);
    TerminalRenderer renderer(mode.caps);
    std::string frame;
    renderer.Render(screen, frame);
    frame.clear();
    renderer.Render(screen, frame);
    EXPECT_EQ(frame, "");
    // Blanks changing only their invisible foreground are unchanged too.
    TextScreen blanks;
    // Replaces the random picture with a blank one first, so that the next Render compares blanks
    // with blanks.
    renderer.Render(blanks, frame);
    frame.clear();
    // 28 is foreground 12 with blink, and the background stays as it was. Printing also moves the
    // hidden cursor, which must not cause a frame either.
    blanks.SetColor(28, 0);
    blanks.Locate(5, 5);
    blanks.PrintText("   ");
    renderer.Render(blanks, frame);
    EXPECT_EQ(frame, "");
  }
}

TEST(TerminalRenderer, OneChangedCellStaysWithinItsByteBudget) {
  std::mt19937 rng(99);
  const TextScreen base = RandomScreen(rng);
  struct Case {
    int row, column;
    std::uint8_t glyph, attribute;
  };
  // The cells include both corners, the neighbourhood of the last one and a second column, where
  // cursor addressing could slip.
  const Case cases[] = {{1, 1, 0xB2, 0x00},
                        {12, 40, 0x0F, 0xFF},
                        {25, 80, 0xDB, 0xF7},
                        {24, 79, 'x', 0x8F},
                        {13, 2, 0x20, 0x70}};
  for (const Mode& mode : kModes) {
    // In 16 colours a cell like the one at 25,80 takes 23 bytes: 8 for the cursor move, 12 for a
    // colour code with blink and 3 for the glyph in UTF-8. Truecolor spells out three decimal
    // components per colour and so gets more.
    const std::size_t budget = mode.caps.color_mode == ColorMode::kTrueColor ? 50 : 25;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + " cell " + std::to_string(c.row) + "," +
                   std::to_string(c.column));
      TerminalRenderer renderer(mode.caps);
      VtermScreen vt(25, 80);
      std::string frame(EnterModesSequence());
      renderer.Render(base, frame);
      vt.Write(frame);
      TextScreen next = base;
      Put(next, c.row, c.column, c.glyph, c.attribute);
      frame.clear();
      renderer.Render(next, frame);
      // The message is built only on failure and leaves out the 8-byte begin marker.
      EXPECT_LE(Body(frame).size(), budget) << frame.substr(8);
      // Few bytes are no use unless they draw the cell.
      vt.Write(frame);
      ExpectShows(vt, next);
    }
  }
}

TEST(TerminalRenderer, RepeatsRunsWithRepOnlyWhereThePolicyAllows) {
  struct Row {
    const char* name;
    char glyph;
    char next;  // a different glyph in the same colour after the mid-row run
    // Tells whether the glyph goes out as one ASCII byte. 0x0F and 0x7F do not count: they stand
    // for pictures, which take three bytes in UTF-8.
    bool ascii;
  };
  const Row rows[] = {
      {"shade", '\xB0', '\xB1', false},
      {"box line", '\xCD', '\xCB', false},
      {"sun glyph in a control code's place", '\x0F', '\xB0', false},
      {"house glyph at 0x7F", '\x7F', '\xB0', false},
      {"ASCII", '=', '#', true},
  };
  for (const Row& row : rows) {
    TextScreen screen;
    screen.SetColor(1, 0);
    screen.Locate(2, 1);
    screen.PrintText(std::string(80, row.glyph));
    // A run that ends at column 80 would hide one glyph too many: this one is
    // followed by another glyph in the same colour.
    screen.Locate(5, 10);
    // The run fills columns 10 to 49 and the other glyph stands in column 50.
    screen.PrintText(std::string(40, row.glyph) + row.next);
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(std::string(row.name) + ", " + mode.name);
      TerminalRenderer renderer(mode.caps);
      VtermScreen vt(25, 80);
      std::string frame(EnterModesSequence());
      // Filling the empty screen may itself use REP on blanks. Its bytes are cleared below, so
      // only the two runs are judged.
      renderer.Render(TextScreen(), frame);
      vt.Write(frame);
      frame.clear();
      renderer.Render(screen, frame);
      const bool repeats = mode.caps.repeat == RepeatPolicy::kAll ||
                           (mode.caps.repeat == RepeatPolicy::kAfterAscii && row.ascii);
      EXPECT_EQ(HasRep(frame), repeats);
      const testing::RepCount reps = testing::CountReps(frame);
      // REP repeats the graphic character just before it; after a control sequence its effect is
      // undefined, so no policy may send it there.
      EXPECT_EQ(reps.after_other, 0U);
      if (mode.caps.repeat != RepeatPolicy::kAll) {
        EXPECT_EQ(reps.after_non_ascii, 0U);
      }
      // Without REP the row is written out: 80 glyphs of one or three bytes.
      const std::size_t written_out = row.ascii ? 80 : 240;
      // The bound counts row 2 alone. Without REP the frame also carries the 41 glyphs of row 5,
      // at least 121 bytes for ASCII and 363 otherwise; with REP both runs together must stay
      // below it.
      EXPECT_EQ(frame.size() < written_out, repeats) << frame.size();
      vt.Write(frame);
      ExpectShows(vt, screen);
    }
  }
}

// Row 3 holds four runs of 20: shades, blanks, full blocks and dashes. Only the blanks and dashes
// may be repeated. The rest of this first frame is blank and may add repeats, so their number has
// only a lower bound.
TEST(TerminalRenderer, AfterAsciiRepeatsTheAsciiRunsOfAMixedRowAndWritesOutTheRest) {
  TextScreen screen;
  screen.SetColor(7, 1);
  screen.Locate(3, 1);
  screen.PrintText(std::string(20, '\xB1') + std::string(20, ' ') + std::string(20, '\xDB') +
                   std::string(20, '-'));
  TerminalRenderer renderer({ColorMode::kSixteen, RepeatPolicy::kAfterAscii});
  VtermScreen vt(25, 80);
  std::string frame(EnterModesSequence());
  renderer.Render(screen, frame);
  const testing::RepCount reps = testing::CountReps(frame);
  EXPECT_EQ(reps.after_non_ascii, 0U);
  EXPECT_EQ(reps.after_other, 0U);
  EXPECT_GE(reps.after_ascii, 2U);  // the blanks and the dashes of row 3 at least
  vt.Write(frame);
  ExpectShows(vt, screen);
}

// The terminal here is larger than the renderer is told, so that anything
// written past the edge of a 60x20 terminal would show.
void ExpectNothingBeyond(const VtermScreen& vt, int rows, int columns) {
  for (int row = 1; row <= vt.rows(); ++row) {
    // Rows inside the picture are checked from just past its right edge, rows below it from column
    // 1: for 20x60, row 20 starts at column 61 and row 21 at column 1.
    for (int column = row <= rows ? columns + 1 : 1; column <= vt.columns(); ++column) {
      ASSERT_TRUE(vt.At(row, column).text.empty()) << "written at " << row << "," << column;
    }
  }
}

TEST(TerminalRenderer, ClipsToASmallerTerminalWithoutWrapping) {
  std::mt19937 rng(3);
  const TextScreen screen = RandomScreen(rng);
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    VtermScreen vt(30, 100);
    // Sizes are given rows first, so the 25x80 picture loses its last 5 rows and 20 columns.
    TerminalRenderer renderer(mode.caps, {20, 60});
    std::string frame;
    renderer.Render(screen, frame);
    vt.Write(frame);
    ExpectShows(vt, screen, 20, 60);
    ExpectNothingBeyond(vt, 20, 60);

    // Edits may fall partly or wholly outside the 20x60 area; the diff must leave those cells
    // unwritten.
    TextScreen next = Mutate(screen, rng);
    next.Locate(22, 70, 1);  // a cursor outside the terminal is not shown
    frame.clear();
    renderer.Render(next, frame);
    vt.Write(frame);
    ExpectShows(vt, next, 20, 60);
    ExpectNothingBeyond(vt, 20, 60);
    EXPECT_FALSE(vt.cursor_visible());
  }
}

TEST(TerminalRenderer, RepaintsEverythingAfterResize) {
  std::mt19937 rng(11);
  const TextScreen screen = RandomScreen(rng);
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    VtermScreen vt(25, 80);
    TerminalRenderer renderer(mode.caps);
    std::string frame(EnterModesSequence());
    renderer.Render(screen, frame);
    vt.Write(frame);

    vt.Resize(20, 60);
    // The model is unchanged, so without this call the next Render would write nothing. Resize has
    // to make the renderer forget what it drew.
    renderer.Resize({20, 60});
    frame.clear();
    renderer.Render(screen, frame);
    EXPECT_FALSE(frame.empty());
    vt.Write(frame);
    ExpectShows(vt, screen);

    vt.Resize(30, 100);
    // The blue fill has to be gone after the repaint: the loop below wants the cells right of
    // column 80 and below row 25 empty, on the default background.
    vt.Write("\x1b[44m\x1b[2J");  // whatever the terminal showed in the new area
    renderer.Resize({30, 100});
    frame.clear();
    renderer.Render(screen, frame);
    vt.Write(frame);
    ExpectShows(vt, screen);
    for (int row = 1; row <= 30; ++row) {
      for (int column = row <= 25 ? 81 : 1; column <= 100; ++column) {
        const auto cell = vt.At(row, column);
        ASSERT_TRUE(cell.text.empty() && cell.background.is_default)
            << "outside the picture: " << row << "," << column;
      }
    }
  }
}

TEST(TerminalRenderer, PlacesTheVisibleCursorAtTheModelsDisplayedCursor) {
  struct Case {
    const char* name;
    int row, column;
    bool visible;
    int want_row, want_column;
  };
  const Case cases[] = {
      {"shown", 10, 20, true, 10, 20},
      {"column 81 shows on the next row", 7, 81, true, 8, 1},
      {"hidden", 10, 20, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    // Column 81 cannot be located directly: the case goes to column 80 and prints one glyph, which
    // leaves the model's cursor past the edge of row 7, shown at row 8, column 1.
    screen.Locate(c.row, c.column == 81 ? 80 : c.column, c.visible ? 1 : 0);
    if (c.column == 81) screen.PrintText("x");
    VtermScreen vt(25, 80);
    TerminalRenderer renderer;
    std::string frame;
    renderer.Render(screen, frame);
    vt.Write(frame);
    EXPECT_EQ(vt.cursor_visible(), c.visible);
    if (c.visible) {
      EXPECT_EQ(vt.cursor_row(), c.want_row);
      EXPECT_EQ(vt.cursor_column(), c.want_column);
    }
    EXPECT_EQ(frame.find("\x1b[q"), std::string::npos);
    // DECSCUSR, which changes the cursor's shape, ends in a space and q. The only text on the
    // screen is "x", so a match could come only from a control sequence.
    EXPECT_EQ(frame.find(" q"), std::string::npos) << "DECSCUSR must never be sent";
  }
}

TEST(TerminalRenderer, CursorMoveAloneIsAFrameOnlyWhenTheCursorShows) {
  TextScreen screen;
  TerminalRenderer renderer;
  std::string frame;
  renderer.Render(screen, frame);
  frame.clear();
  screen.Locate(5, 5);
  renderer.Render(screen, frame);
  EXPECT_EQ(frame, "");
  // Leaving out row and column keeps 5,5 and only turns the cursor on. The frame must then carry
  // the move that was not sent while the cursor was hidden, and place the cursor before showing
  // it.
  screen.Locate(std::nullopt, std::nullopt, 1);
  renderer.Render(screen, frame);
  EXPECT_EQ(Body(frame), "\x1b[5;5H\x1b[?25h");
}

TEST(TerminalRenderer, NewBeepsRingTheBellOnce) {
  TextScreen screen;
  TerminalRenderer renderer;
  VtermScreen vt(25, 80);
  std::string frame;
  renderer.Render(screen, frame);
  screen.PrintText("\a\a");
  // Two beeps since the last frame ring once, and the Render after this one adds no bell. The
  // string is not cleared, so the emulator counts the bells of all three frames.
  renderer.Render(screen, frame);
  renderer.Render(screen, frame);
  vt.Write(frame);
  EXPECT_EQ(vt.bells(), 1);
}

TEST(ResetSequence, LeavesDefaultColoursAutowrapAndAVisibleCursor) {
  TextScreen screen;
  screen.SetColor(14, 1);
  screen.ClearScreen();
  VtermScreen vt(25, 80);
  TerminalRenderer renderer;
  std::string bytes(EnterModesSequence());
  renderer.Render(screen, bytes);
  // The reset must first end this unfinished sequence, or its own first bytes would be swallowed
  // as parameters.
  bytes += "\x1b[38;2;1";  // a sequence cut off mid-way
  bytes += ResetSequence(RestingCursor(&screen, {25, 80}));
  vt.Write(bytes);
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor_row(), 25);
  EXPECT_EQ(vt.cursor_column(), 1);
  EXPECT_EQ(vt.TextAt(25, 1), " ");
  // 80 letters fill row 25 and the 81st wraps, scrolling one line. The cell then read at 25,1 is
  // that last letter, in default colours. With autowrap off nothing would scroll.
  vt.Write(std::string(81, 'w'));  // autowrap is on again
  EXPECT_TRUE(vt.At(25, 1).foreground.is_default);
  EXPECT_TRUE(vt.At(25, 1).background.is_default);
  EXPECT_EQ(vt.lines_scrolled_off(), 1);
}

// A shown cursor rests where the model displays it, so 3,80 after one more glyph gives 4,1.
// Otherwise it rests in column 1 of row 26, or of the bottom row when the terminal is shorter; no
// screen at all is treated like a hidden cursor.
TEST(RestingCursor, ModelsCursorWhenShownElseJustBelowThePicture) {
  TextScreen shown;
  shown.Locate(3, 80, 1);
  shown.PrintText("x");
  TextScreen hidden;
  struct Case {
    const char* name;
    const TextScreen* last;
    TerminalSize size;
    CursorPosition want;
  };
  const Case cases[] = {
      {"shown", &shown, {25, 80}, {4, 1}},
      {"hidden 80x25", &hidden, {25, 80}, {25, 1}},
      {"hidden 100x30", &hidden, {30, 100}, {26, 1}},
      {"nothing presented, small", nullptr, {20, 60}, {20, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RestingCursor(c.last, c.size), c.want);
  }
}

}  // namespace
}  // namespace dawn
