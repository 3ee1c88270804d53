// The terminal as the environment describes it (multiplexers, the locale,
// dumb terminals) and what the renderer then sends, byte by byte.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "screen/ascii_glyph.h"
#include "screen/cp437.h"
#include "screen/terminal_renderer.h"
#include "screen/text_screen.h"
#include "testing/rep_scan.h"
#include "testing/show_model.h"
#include "testing/vterm_screen.h"

namespace dawn {
namespace {

using testing::VgaColorOf;
using testing::VtermScreen;

// As infocmp prints them.
const LineDrawing kXtermLines{.pairs = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                              .enter = "\x1b(0",
                              .exit = "\x1b(B",
                              .enable = {}};
// Here `enable` has to come first: it puts ASCII in G0 and line drawing in G1, and SO and SI
// merely switch between the two. The xterm strings redefine G0 each time and need no preparation.
const LineDrawing kScreenLines{
    .pairs = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
    .enter = "\x0e",  // SO
    .exit = "\x0f",   // SI
    .enable = "\x1b(B\x1b)0"};
// The entry also serves for tmux below, and for GNU screen run under an xterm TERM, where its
// offer of rep must not be believed.
const TerminfoAnswer kXterm256{.known = true,
                               .offers_rep = true,
                               .offers_cursor_addressing = true,
                               .line_drawing = kXtermLines};
const TerminfoAnswer kScreen{.known = true,
                             .offers_rep = false,
                             .offers_cursor_addressing = true,
                             .line_drawing = kScreenLines};
// rxvt-unicode-256color's: no rep.
const TerminfoAnswer kRxvtUnicode{
    .known = true,
    .offers_cursor_addressing = true,
    .line_drawing = {.pairs = "+C,D-A.B0E``aaffgghFiGjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                     .enter = "\x1b(0",
                     .exit = "\x1b(B",
                     .enable = "\x1b(B\x1b)0"}};
// No terminfo entry was found, which is not the same as kDumb, an entry that exists but offers no
// cursor addressing. UnusableTerminal treats the two differently.
const TerminfoAnswer kUnknown{};
const TerminfoAnswer kDumb{.known = true};

// Each row gives an environment, a terminfo answer and the command line's choices, and compares
// the complete capabilities, so a row also fails when a field it does not mention comes out other
// than its default.
TEST(DetectCapabilities, FollowsMultiplexersAndTheLocale) {
  // The defaults stand for a run without options, so a row names just the option it overrides.
  // Designated initialisers must follow the order of declaration, so moving a field here breaks
  // the rows.
  struct Case {
    const char* name;
    TerminalEnvironment environment;
    TerminfoAnswer terminfo;
    ColorChoice colors = ColorChoice::kAuto;
    RepeatPolicy repeat = RepeatPolicy::kAfterAscii;
    CharacterSetChoice character_set = CharacterSetChoice::kLocale;
    // Filled by position: colours, repeat, character set, line drawing, blink. Rows that stop
    // after two values expect UTF-8, no line drawing and real blinking.
    TerminalCapabilities want;
  };
  constexpr auto k16 = ColorMode::kSixteen;
  constexpr auto k24 = ColorMode::kTrueColor;
  constexpr auto kBright = BlinkShown::kBrightBackground;
  // The rules the rows pin down: STY being set, even to nothing, means 16 colours and no REP,
  // whatever COLORTERM and the entry say. An explicit option beats that. The first non-empty one
  // of LC_ALL, LC_CTYPE and LANG decides the character set, and none at all counts as the C
  // locale. An rxvt name in TERM or COLORTERM makes blink a bright background, unless 24-bit
  // colour is chosen.
  const Case cases[] = {
      {.name = "a plain VTE terminal",
       .environment = {.term = "xterm-256color", .colorterm = "truecolor", .lang = "en_US.UTF-8"},
       .terminfo = kXterm256,
       .want = {k24, RepeatPolicy::kAfterAscii}},
      {.name = "GNU screen passing on COLORTERM",
       .environment =
           {.term = "screen", .colorterm = "truecolor", .sty = "123.pts-0.host", .lang = "C.UTF-8"},
       .terminfo = kScreen,
       .want = {k16, RepeatPolicy::kOff}},
      {.name = "GNU screen with term xterm-256color, whose entry offers rep",
       .environment =
           {.term = "xterm-256color", .colorterm = "truecolor", .sty = "1.x", .lang = "C.UTF-8"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kOff}},
      {.name = "GNU screen, an empty STY still counts",
       .environment = {.term = "xterm-256color", .sty = "", .lang = "C.UTF-8"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kOff}},
      {.name = "GNU screen, explicit --colors=truecolor and --repeat=all win",
       .environment = {.term = "xterm-256color", .sty = "1.x", .lang = "C.UTF-8"},
       .terminfo = kXterm256,
       .colors = ColorChoice::kTrueColor,
       .repeat = RepeatPolicy::kAll,
       .want = {k24, RepeatPolicy::kAll}},
      {.name = "tmux: truecolor passes, REP after ASCII only",
       .environment = {.term = "tmux-256color", .colorterm = "truecolor", .lang = "C.UTF-8"},
       .terminfo = kXterm256,
       .want = {k24, RepeatPolicy::kAfterAscii}},
      {.name = "tmux, explicit --repeat=all wins",
       .environment = {.term = "tmux-256color", .lang = "C.UTF-8"},
       .terminfo = kXterm256,
       .repeat = RepeatPolicy::kAll,
       .want = {k16, RepeatPolicy::kAll}},
      {.name = "LANG=C: line drawing from terminfo",
       .environment = {.term = "xterm-256color", .lang = "C"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kAfterAscii, CharacterSet::kAscii, kXtermLines}},
      {.name = "LC_ALL=C over LANG=en_US.UTF-8",
       .environment = {.term = "xterm-256color", .lc_all = "C", .lang = "en_US.UTF-8"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kAfterAscii, CharacterSet::kAscii, kXtermLines}},
      {.name = "empty LC_ALL skipped, LC_CTYPE=de_DE.utf8",
       .environment =
           {.term = "xterm-256color", .lc_all = "", .lc_ctype = "de_DE.utf8", .lang = "C"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kAfterAscii}},
      {.name = "LANG=en_GB.ISO-8859-1",
       .environment = {.term = "xterm-256color", .lang = "en_GB.ISO-8859-1"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kAfterAscii, CharacterSet::kAscii, kXtermLines}},
      {.name = "no locale variable at all: the C locale",
       .environment = {.term = "xterm-256color"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kAfterAscii, CharacterSet::kAscii, kXtermLines}},
      {.name = "--utf8 forces UTF-8",
       .environment = {.term = "xterm-256color", .lang = "C"},
       .terminfo = kXterm256,
       .character_set = CharacterSetChoice::kUtf8,
       .want = {k16, RepeatPolicy::kAfterAscii}},
      {.name = "GNU screen in the C locale: its SO/SI line drawing",
       .environment = {.term = "screen", .sty = "1.x", .lang = "POSIX"},
       .terminfo = kScreen,
       .want = {k16, RepeatPolicy::kOff, CharacterSet::kAscii, kScreenLines}},
      {.name = "unknown TERM in the C locale: a VT100's line drawing",
       .environment = {.term = "no-such-terminal", .lang = "C"},
       .terminfo = kUnknown,
       .want = {k16, RepeatPolicy::kOff, CharacterSet::kAscii, LineDrawing::Vt100()}},
      {.name = "an entry without smacs: ASCII stand-ins only",
       .environment = {.term = "vt52ish", .lang = "C"},
       .terminfo = {.known = true, .offers_cursor_addressing = true},
       .want = {k16, RepeatPolicy::kOff, CharacterSet::kAscii, {}}},
      {.name = "rxvt-unicode as it starts: blink on a bright background",
       .environment = {.term = "rxvt-unicode-256color",
                       .colorterm = "rxvt-xpm",
                       .lang = "en_US.UTF-8"},
       .terminfo = kRxvtUnicode,
       .want = {k16, RepeatPolicy::kOff, CharacterSet::kUtf8, {}, kBright}},
      {.name = "rxvt in the C locale",
       .environment = {.term = "rxvt", .lang = "C"},
       .terminfo = kRxvtUnicode,
       .want = {k16, RepeatPolicy::kOff, CharacterSet::kAscii, kRxvtUnicode.line_drawing, kBright}},
      {.name = "tmux started in rxvt-unicode: its COLORTERM stays",
       .environment = {.term = "tmux-256color", .colorterm = "rxvt-xpm", .lang = "C.UTF-8"},
       .terminfo = kXterm256,
       .want = {k16, RepeatPolicy::kAfterAscii, CharacterSet::kUtf8, {}, kBright}},
      {.name = "GNU screen started in rxvt-unicode",
       .environment = {.term = "screen", .colorterm = "rxvt", .sty = "1.x", .lang = "C.UTF-8"},
       .terminfo = kScreen,
       .want = {k16, RepeatPolicy::kOff, CharacterSet::kUtf8, {}, kBright}},
      {.name = "rxvt-unicode in 24-bit colour: its backgrounds do not brighten",
       .environment = {.term = "rxvt-unicode-256color", .lang = "C.UTF-8"},
       .terminfo = kRxvtUnicode,
       .colors = ColorChoice::kTrueColor,
       .want = {k24, RepeatPolicy::kOff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares whole structs, line drawing strings included; a new capability must take part in
    // their equality to be tested here.
    EXPECT_EQ(DetectCapabilities(c.environment, c.terminfo, c.colors, c.repeat, c.character_set),
              c.want);
  }
}

// The whole show's bytes as each environment gets them, on the terminfo
// entry its TERM names.
TEST(TerminalRenderer, ShowBytesFollowTheEnvironment) {
  // The three flags are exact expectations, not permissions: a row with `rep` true fails if the
  // show's bytes contain no REP at all.
  struct Case {
    const char* name;
    TerminalEnvironment environment;
    TerminfoAnswer terminfo;
    bool truecolor;    // any 24-bit colour sent
    bool rep;          // any REP sent (only ever after ASCII)
    bool above_ascii;  // any byte above 0x7F
  };
  // Colours and REP depend on the terminal, bytes above ASCII on the locale alone. The C locale
  // row therefore still expects REP, and GNU screen in UTF-8 still expects high bytes. In the last
  // row LC_ALL=C wins over a UTF-8 LANG.
  const Case cases[] = {
      {"VTE terminal, UTF-8",
       {.term = "xterm-256color", .colorterm = "truecolor", .lang = "en_US.UTF-8"},
       kXterm256,
       true,
       true,
       true},
      {"GNU screen, COLORTERM passed on",
       {.term = "screen", .colorterm = "truecolor", .sty = "1.pts-0.host", .lang = "C.UTF-8"},
       kScreen,
       false,
       false,
       true},
      {"GNU screen, term xterm-256color",
       {.term = "xterm-256color",
        .colorterm = "truecolor",
        .sty = "1.pts-0.host",
        .lang = "C.UTF-8"},
       kXterm256,
       false,
       false,
       true},
      {"tmux",
       {.term = "tmux-256color", .colorterm = "truecolor", .lang = "C.UTF-8"},
       kXterm256,
       true,
       true,
       true},
      {"the C locale", {.term = "xterm-256color", .lang = "C"}, kXterm256, false, true, false},
      {"GNU screen in the C locale",
       {.term = "screen", .sty = "1.x", .lc_all = "C", .lang = "C.UTF-8"},
       kScreen,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh renderer for each environment, as it remembers what it has already put on the
    // screen.
    TerminalRenderer renderer(DetectCapabilities(c.environment, c.terminfo, ColorChoice::kAuto,
                                                 RepeatPolicy::kAfterAscii,
                                                 CharacterSetChoice::kLocale));
    std::string bytes(EnterModesSequence());
    // Render appends, so `bytes` grows into the whole session from the entering of the modes to
    // the reset, and the checks below cover all of it.
    for (const auto& picture : testing::TheShowModel().pictures) {
      renderer.Render(picture.screen, bytes);
    }
    bytes += ResetSequence(SignalRestingCursor({25, 80}), renderer.capabilities());
    // 24-bit colours are sent as 38;2;r;g;b or 48;2;r;g;b. The rows that expect false also rely on
    // no other sequence of the show containing this text.
    EXPECT_EQ(bytes.find(";2;") != std::string::npos, c.truecolor);
    const testing::RepCount reps = testing::CountReps(bytes);
    EXPECT_EQ(reps.after_ascii > 0, c.rep);
    // REP repeats the character before it. Under kAfterAscii that character must be ASCII, so a
    // REP after a multi-byte character or after something that is no character counts as an error
    // in each row.
    EXPECT_EQ(reps.after_non_ascii + reps.after_other, 0u);
    std::size_t high = 0;
    // Where char is signed, a byte above 0x7F is negative and would fail the comparison without
    // the cast.
    for (char byte : bytes) high += static_cast<unsigned char>(byte) > 0x7F ? 1 : 0;
    EXPECT_EQ(high > 0, c.above_ascii) << high;
  }
}

// Tests when the program must refuse to start drawing. Having no terminfo entry is not enough,
// because most terminals understand the VT sequences; the name "dumb" is enough by itself, and so
// is an entry without cursor addressing.
TEST(UnusableTerminal, DumbOrNoCursorAddressingButUnknownIsAVtTerminal) {
  struct Case {
    const char* term;
    TerminfoAnswer terminfo;
    bool usable;
  };
  const Case cases[] = {
      {"dumb", kDumb, false},
      {"dumb", kUnknown, false},  // even where terminfo is not installed
      {"glasstty", kDumb, false},
      {"xterm-256color", kXterm256, true},
      {"no-such-terminal", kUnknown, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    // The result is the reason for refusing, and an empty optional means the terminal will do.
    const auto why = UnusableTerminal({.term = c.term}, c.terminfo);
    EXPECT_EQ(!why.has_value(), c.usable);
    // The message has to name the TERM value and the missing capability (cup is terminfo's name
    // for cursor addressing) and fit on one line.
    if (why) {
      EXPECT_NE(why->find(std::string("TERM=") + c.term), std::string::npos) << *why;
      EXPECT_NE(why->find("cup"), std::string::npos) << *why;
      EXPECT_EQ(why->find('\n'), std::string::npos) << *why;
    }
  }
}

// What libvterm shows for a DEC special graphics character.
char32_t DecGraphic(char vt100) {
  // Covers the graphics the show is expected to use. For any other character at() throws, so a
  // newly used one fails the test until it is added here.
  static const std::map<char, char32_t> kShown{
      {'q', U'─'}, {'x', U'│'}, {'l', U'┌'}, {'k', U'┐'}, {'m', U'└'}, {'j', U'┘'}, {'t', U'├'},
      {'u', U'┤'}, {'w', U'┬'}, {'v', U'┴'}, {'n', U'┼'}, {'a', U'▒'}, {'f', U'°'}, {'~', U'·'}};
  return kShown.at(vt100);
}

// Every picture of the show, rendered for an 8-bit terminal and replayed on
// libvterm: no byte above 0x7F, every cell in its place and colours, lines and
// the checkerboard as line drawing, solid cells as reverse video.
TEST(TerminalRenderer, EightBitTerminalGetsLineDrawingAndAsciiInTheSameColours) {
  struct Case {
    const char* name;
    LineDrawing lines;
    ColorMode colors;
  };
  const Case cases[] = {{"xterm ESC ( 0", kXtermLines, ColorMode::kSixteen},
                        {"screen SO/SI, truecolor", kScreenLines, ColorMode::kTrueColor},
                        {"no line drawing", {}, ColorMode::kSixteen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capabilities are set by hand, which allows pairings such as screen's line drawing with
    // truecolor that DetectCapabilities yields only on request.
    TerminalRenderer renderer({.color_mode = c.colors,
                               .repeat = RepeatPolicy::kAfterAscii,
                               .character_set = CharacterSet::kAscii,
                               .line_drawing = c.lines});
    // One terminal for all the pictures: the renderer sends only what changed since the last one,
    // so the two must go through the same sequence from the start.
    VtermScreen vt(25, 80);
    std::string bytes(EnterModesSequence());
    // Counted across all pictures of a case, so that one systematic mistake reports five cells and
    // not thousands.
    int faults = 0;
    for (const auto& picture : testing::TheShowModel().pictures) {
      SCOPED_TRACE(picture.name);
      renderer.Render(picture.screen, bytes);
      vt.Write(bytes);
      // Checks just this picture's bytes, as the buffer is emptied after each one.
      for (char byte : bytes) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
      bytes.clear();
      for (int row = 1; row <= 25 && faults < 5; ++row) {
        for (int column = 1; column <= 80 && faults < 5; ++column) {
          const Cell& want = picture.screen.At(row, column);
          const AsciiGlyph ascii = AsciiGlyphOf(want.glyph);
          const bool drawn = ascii.vt100_graphic != 0 && !c.lines.enter.empty();
          const char32_t text =
              drawn ? DecGraphic(ascii.vt100_graphic) : static_cast<char32_t>(ascii.stand_in);
          const auto got = vt.At(row, column);
          // A cell with no text is one libvterm holds nothing for, which looks the same as a
          // space.
          const char32_t got_text = got.text.empty() ? U' ' : got.text[0];
          // A reversed space counts as ink because it fills the cell with the foreground colour;
          // that is how a solid block is shown.
          const bool ink = text != U' ' || ascii.reverse;
          // The background must match everywhere, the foreground and blink only where there is
          // ink. A blank's foreground cannot be seen, so the renderer is free to leave it, but
          // blink sent to a blank is a fault. Reversed cells keep the model's own two colours,
          // with the reverse flag doing the swap.
          const bool ok = got_text == text && got.reverse == ascii.reverse &&
                          VgaColorOf(got.background) == Background(want.attribute) &&
                          (!ink || VgaColorOf(got.foreground) == Foreground(want.attribute)) &&
                          got.blink == (ink && Blinks(want.attribute));
          if (!ok) {
            ++faults;
            ADD_FAILURE() << "cell " << row << "," << column << " glyph 0x" << std::hex
                          << int{want.glyph} << " shows U+" << int(got_text) << std::dec
                          << " reverse " << got.reverse;
          }
        }
      }
    }
  }
}

// urxvt shows blink in 16 colours as a bright background: a blinking sun
// followed by blinking blanks must mark the sun alone.
TEST(TerminalRenderer, BlinkGoesOnlyToCellsWithInk) {
  TextScreen screen;
  // Adding 16 to the foreground turns on blink, so this is blinking yellow (14) on blue (1).
  screen.SetColor(14 + 16, 1);
  screen.ClearScreen();  // every cell a blinking blank
  screen.Locate(3, 65);
  screen.PrintText("\x0f");
  // Steady text after the blinking cells shows whether blink is switched off again, also across
  // the blank between the letters.
  screen.SetColor(14, 1);
  screen.Locate(5, 1);
  screen.PrintText("a b");
  for (const CharacterSet set : {CharacterSet::kUtf8, CharacterSet::kAscii}) {
    SCOPED_TRACE(set == CharacterSet::kUtf8 ? "UTF-8" : "ASCII");
    TerminalRenderer renderer({.character_set = set, .line_drawing = kXtermLines});
    std::string bytes;
    renderer.Render(screen, bytes);
    VtermScreen vt(25, 80);
    vt.Write(bytes);
    // Counts the entire screen, since blink left on would spill into the cells sent after the sun.
    int blinking = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) blinking += vt.At(row, column).blink ? 1 : 0;
    }
    EXPECT_EQ(blinking, 1);
    EXPECT_TRUE(vt.At(3, 65).blink);

    // Blink moving between blanks changes nothing the terminal shows.
    TextScreen steady = screen;
    // Row 10 held blinking blanks and now holds steady ones: the cells' attributes differ, their
    // look does not. The renderer has already shown `screen`, so it should find nothing to send.
    steady.SetColor(14, 1);
    steady.Locate(10, 1);
    steady.PrintText(std::string(80, ' '));
    std::string update;
    renderer.Render(steady, update);
    EXPECT_EQ(update, "");
  }
}

// rxvt shows a blinking cell on its background's bright colour: the
// finale's dark grey sky light on black would be dark grey on dark grey.
// There a cell keeps blink only while its ink differs from that paper, and
// is otherwise sent steady, in the model's own colours.
TEST(TerminalRenderer, BlinkShownAsABrightBackgroundNeverHidesTheInk) {
  struct Case {
    const char* name;
    // Given without the 16 that stands for blink, so that it can be compared with the colour read
    // back below.
    int foreground;  // blinking
    int background;
    BlinkShown shown;
    bool blink_sent;
  };
  // The bright paper is the background plus 8. Colour 8 on 0 would stand on 0 + 8 = 8 and vanish,
  // as would 9 on 1 and 15 on 7, so these lose their blink. 14 on 1 and 8 on 1 would stand on 9
  // and keep it. With real blinking, 8 on 0 keeps it as well.
  const Case cases[] = {
      {"the finale's sky light in rxvt", 8, 0, BlinkShown::kBrightBackground, false},
      {"the same elsewhere", 8, 0, BlinkShown::kBlinking, true},
      {"yellow on blue in rxvt: yellow on light blue", 14, 1, BlinkShown::kBrightBackground, true},
      {"light blue on blue in rxvt", 9, 1, BlinkShown::kBrightBackground, false},
      {"white on light grey in rxvt", 15, 7, BlinkShown::kBrightBackground, false},
      {"dark grey on blue in rxvt", 8, 1, BlinkShown::kBrightBackground, true},
  };
  for (const Case& c : cases) {
    for (const CharacterSet set : {CharacterSet::kUtf8, CharacterSet::kAscii}) {
      SCOPED_TRACE(std::string(c.name) + (set == CharacterSet::kUtf8 ? ", UTF-8" : ", ASCII"));
      TextScreen screen;
      screen.SetColor(c.foreground + 16, c.background);
      screen.Locate(3, 65);
      screen.PrintText("\x0f");
      TerminalRenderer renderer(
          {.character_set = set, .line_drawing = kXtermLines, .blink = c.shown});
      std::string bytes;
      renderer.Render(screen, bytes);
      VtermScreen vt(25, 80);
      vt.Write(bytes);
      const auto sun = vt.At(3, 65);
      EXPECT_EQ(sun.text, set == CharacterSet::kUtf8 ? U"☼" : U"*");
      EXPECT_EQ(sun.blink, c.blink_sent);
      // Dropping blink must not change either colour: the cell is sent steady, not recoloured.
      EXPECT_EQ(VgaColorOf(sun.foreground), c.foreground);
      EXPECT_EQ(VgaColorOf(sun.background), c.background);
    }
  }
}

// Every picture of the show as rxvt-unicode gets it and shows it: wherever
// the model's ink differs from its paper, so does rxvt's.
TEST(TerminalRenderer, EveryInkOfTheShowStaysVisibleWhereBlinkBrightensTheBackground) {
  const TerminalEnvironment rxvt{
      .term = "rxvt-unicode-256color", .colorterm = "rxvt-xpm", .lang = "en_US.UTF-8"};
  TerminalRenderer renderer(DetectCapabilities(rxvt, kRxvtUnicode, ColorChoice::kAuto,
                                               RepeatPolicy::kAfterAscii,
                                               CharacterSetChoice::kLocale));
  // The rest of the test adds 8 to the paper of blinking cells, which is only right for a renderer
  // in this mode, so stop here if detection chose another.
  ASSERT_EQ(renderer.capabilities().blink, BlinkShown::kBrightBackground);
  VtermScreen vt(25, 80);
  int blinking_ink = 0;
  for (const auto& picture : testing::TheShowModel().pictures) {
    SCOPED_TRACE(picture.name);
    std::string bytes;
    renderer.Render(picture.screen, bytes);
    vt.Write(bytes);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const Cell& want = picture.screen.At(row, column);
        // Blanks have no ink to lose, and ink in its paper's own colour is invisible in the model
        // already.
        if (want.glyph == 0x20 || Foreground(want.attribute) == Background(want.attribute))
          continue;
        blinking_ink += Blinks(want.attribute) ? 1 : 0;
        const auto got = vt.At(row, column);
        // The colour rxvt would really paint behind the cell: blue (1) becomes 9 when the cell
        // blinks and stays 1 when it is steady.
        const int paper = VgaColorOf(got.background).value_or(-1) + (got.blink ? 8 : 0);
        EXPECT_NE(VgaColorOf(got.foreground), paper) << "row " << row << " column " << column;
      }
    }
  }
  // Without a blinking cell among those compared, the loop above would pass without having tested
  // the brightening.
  EXPECT_GT(blinking_ink, 0) << "the finale's sky light blinks";
}

// After a signal the shell writes "\r\n" before its prompt: row 1 keeps the
// top border and nothing scrolls, on terminals shorter, as tall as and taller
// than the picture.
TEST(SignalRestingCursor, TheShellsNewlineScrollsNothing) {
  const TextScreen& finale = testing::TheShowModel().pictures.back().screen;
  struct Case {
    TerminalSize size;
    CursorPosition want;
  };
  // The resting row is the smaller of 25 and the height less one, the column the smaller of 80 and
  // the width. With 25 rows that is 24, which leaves row 25 for the newline; with 30 rows the
  // cursor can rest on 25 and move to 26.
  const Case cases[] = {{{25, 80}, {24, 80}},
                        {{30, 100}, {25, 80}},
                        {{24, 80}, {23, 80}},
                        {{25, 60}, {24, 60}},
                        {{26, 80}, {25, 80}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.rows) + "x" + std::to_string(c.size.columns));
    EXPECT_EQ(SignalRestingCursor(c.size), c.want);
    // The renderer and the simulated terminal must be given the same size, as the sizes here
    // include ones smaller than the picture.
    TerminalRenderer renderer({}, c.size);
    VtermScreen vt(c.size.rows, c.size.columns);
    std::string bytes(EnterModesSequence());
    renderer.Render(finale, bytes);
    vt.Write(bytes);
    // Taken before the reset and the newline, to be compared with row 1 afterwards.
    const std::string top = vt.RowText(1);
    vt.Write(ResetSequence(SignalRestingCursor(c.size)));
    vt.Write("\r\n");
    EXPECT_EQ(vt.lines_scrolled_off(), 0);
    EXPECT_EQ(vt.RowText(1), top);
    // One below the resting row: 24 on a terminal of 24 rows, 25 on one of 25, and 26 on the
    // taller ones.
    EXPECT_EQ(vt.cursor_row(), std::min(c.size.rows, 26));
    EXPECT_EQ(vt.cursor_column(), 1);
  }
}

TEST(ResetSequence, LeavesLineDrawingOnAnEightBitTerminal) {
  TerminalCapabilities caps{.character_set = CharacterSet::kAscii, .line_drawing = kScreenLines};
  const std::string reset = ResetSequence({25, 1}, caps);
  // A signal can arrive between SO and SI. Without this byte the shell's letters would then come
  // out as line drawing.
  EXPECT_NE(reset.find('\x0f'), std::string::npos);  // SI
  // Leaving out the capabilities must mean the same as passing default ones, since callers such as
  // the test above use the short form.
  EXPECT_EQ(ResetSequence({25, 1}), ResetSequence({25, 1}, {})) << "UTF-8 as before";
}

}  // namespace
}  // namespace dawn
