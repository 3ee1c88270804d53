/*
 * Feeds argument lists to ParseCommandLine and compares the whole answer, which is either a
 * Settings to run with or an ExitNow holding an exit status and the exact text for stdout and
 * stderr. Most tests are tables: each row is parsed afresh, so no state passes between rows, and
 * the joined arguments name the row that fails. Accepted lines must give the expected Settings in
 * full. Refused lines must give status 2 with text on stderr alone, while help and version give
 * status 0 with text on stdout alone.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace dawn {
namespace {

// Ends in a newline because it is the whole second line of a refusal, matched to the last byte.
constexpr std::string_view kTry = "Try 'dawn-over-ridgeway --help' for more information.\n";

// Brackets keep the argument boundaries visible: "--colors", "16" becomes [--colors][16], while
// "--colors=16" becomes [--colors=16]. An empty argument shows as [] and an empty list as an empty
// string.
std::string Join(const std::vector<std::string_view>& arguments) {
  std::string joined;
  for (std::string_view argument : arguments) joined += "[" + std::string(argument) + "]";
  return joined;
}

// Each row names only the fields its arguments should change; the others keep their defaults. A
// prefix is accepted once it fits a single option: "--rep" can only be "--repeat", while "--re"
// also fits "--record" and is refused in the next test. An option that needs a value takes the
// next argument whatever it looks like, so "--wa", "--mute" sets a wav path of "--mute" and leaves
// mute off.
TEST(ParseCommandLine, ReadsOptionsTheWayGetoptLongDoes) {
  const Settings defaults;
  const struct {
    std::vector<std::string_view> arguments;
    Settings want;
  } cases[] = {
      {{}, defaults},
      {{"--colors=16"}, {.colors = ColorChoice::kSixteen}},
      {{"--colors", "truecolor"}, {.colors = ColorChoice::kTrueColor}},
      {{"--colors=auto"}, {.colors = ColorChoice::kAuto}},
      {{"--col=16"}, {.colors = ColorChoice::kSixteen}},
      {{"--c", "truecolor"}, {.colors = ColorChoice::kTrueColor}},
      {{"--mute"}, {.mute = true}},
      {{"--mu"}, {.mute = true}},
      {{"--mute", "--mute"}, {.mute = true}},
      {{"--repeat=all"}, {.repeat = RepeatPolicy::kAll}},
      {{"--repeat", "off"}, {.repeat = RepeatPolicy::kOff}},
      {{"--repeat=auto"}, {.repeat = RepeatPolicy::kAfterAscii}},
      {{"--rep=off"}, {.repeat = RepeatPolicy::kOff}},
      // The last of a repeated option wins.
      {{"--colors=16", "--colors=truecolor"}, {.colors = ColorChoice::kTrueColor}},
      {{"--repeat=off", "--repeat", "all"}, {.repeat = RepeatPolicy::kAll}},
      {{"--mute", "--colors=16", "--repeat=off"},
       {.colors = ColorChoice::kSixteen, .mute = true, .repeat = RepeatPolicy::kOff}},
      {{"--"}, defaults},
      {{"--mute", "--"}, {.mute = true}},
      {{"--record", "show.cast"}, {.record_path = "show.cast"}},
      {{"--record=-"}, {.record_path = "-"}},
      // The first "=" ends the name: the rest, "=" and all, is the value.
      {{"--record=my=show.cast"}, {.record_path = "my=show.cast"}},
      {{"--wav==x.wav"}, {.wav_path = "=x.wav"}},
      {{"--record", "-"}, {.record_path = "-"}},
      {{"--rec=a.cast", "--wav", "b.wav"}, {.record_path = "a.cast", .wav_path = "b.wav"}},
      {{"--wav=-", "--record", "dir/a.cast"}, {.record_path = "dir/a.cast", .wav_path = "-"}},
      {{"--wa", "--mute"}, {.wav_path = "--mute"}},
      {{"--colors=16", "--record", "a.cast"},
       {.colors = ColorChoice::kSixteen, .record_path = "a.cast"}},
      {{"--window"}, {.window = true}},
      {{"--win"}, {.window = true}},
      {{"--window", "--mute"}, {.mute = true, .window = true}},
      {{"--utf8"}, {.character_set = CharacterSetChoice::kUtf8}},
      {{"--u"}, {.character_set = CharacterSetChoice::kUtf8}},
      {{"--video", "show.mp4"}, {.video_path = "show.mp4"}},
      {{"--vid=-", "--record=a.cast"}, {.record_path = "a.cast", .video_path = "-"}},
      {{"--loop"}, {.loop = true}},
      {{"--l", "--window"}, {.window = true, .loop = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Join(c.arguments));
    const CommandLine got = ParseCommandLine(c.arguments);
    // The streamed text is evaluated only when the assertion fails, so this std::get does not
    // throw on a row that parsed.
    ASSERT_TRUE(std::holds_alternative<Settings>(got)) << std::get<ExitNow>(got).err;
    // Comparing the whole struct also catches an option that changes a field it should leave
    // alone.
    EXPECT_EQ(std::get<Settings>(got), c.want);
  }
}

// An unrecognized option is echoed as typed, value included, but once a prefix is resolved the
// message uses the full name: "--col", "8" complains about '--colors'. Clashes between outputs
// name the options in a fixed order, not the order typed: "--video=a", "--record=a" reports
// '--record' first.
TEST(ParseCommandLine, RejectsWhatItDoesNotTakeOnOneLineWithoutStdout) {
  const struct {
    std::vector<std::string_view> arguments;
    std::string_view message;
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"--colours=16"}, "unrecognized option '--colours=16'"},
      {{"--colors=256"}, "invalid argument '256' for '--colors' (valid: auto, 16, truecolor)"},
      {{"--colors="}, "invalid argument '' for '--colors' (valid: auto, 16, truecolor)"},
      {{"--colors=Truecolor"},
       "invalid argument 'Truecolor' for '--colors' (valid: auto, 16, truecolor)"},
      {{"--col", "8"}, "invalid argument '8' for '--colors' (valid: auto, 16, truecolor)"},
      // As with getopt_long, the next argument is the value even when it looks like an option.
      {{"--colors", "--mute"},
       "invalid argument '--mute' for '--colors' (valid: auto, 16, truecolor)"},
      {{"--colors"}, "option '--colors' requires an argument"},
      {{"--mute", "--rep"}, "option '--repeat' requires an argument"},
      {{"--repeat=some"}, "invalid argument 'some' for '--repeat' (valid: auto, all, off)"},
      {{"--mute=yes"}, "option '--mute' doesn't allow an argument"},
      {{"--utf8=yes"}, "option '--utf8' doesn't allow an argument"},
      {{"--mu="}, "option '--mute' doesn't allow an argument"},
      {{"--help=me"}, "option '--help' doesn't allow an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-h"}, "invalid option -- 'h'"},
      {{"show"}, "unexpected argument 'show'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      {{"--", "--mute"}, "unexpected argument '--mute'"},
      {{"--mutex"}, "unrecognized option '--mutex'"},
      {{"---mute"}, "unrecognized option '---mute'"},
      // The first fault is the one reported, as getopt_long meets them in order.
      {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
      {{"--colors=8", "--repeat=8"},
       "invalid argument '8' for '--colors' (valid: auto, 16, truecolor)"},
      {{"--record"}, "option '--record' requires an argument"},
      {{"--wav="}, "invalid argument '' for '--wav' (valid: a file name, or - for stdout)"},
      {{"--re=x"}, "option '--re=x' is ambiguous; possibilities: '--repeat' '--record'"},
      {{"--w"}, "option '--w' is ambiguous; possibilities: '--wav' '--window'"},
      {{"--record", "-", "--wav=-"},
       "only one of '--record' and '--wav' may write to stdout ('-')"},
      {{"--record", "same", "--wav=same"}, "'--record' and '--wav' name the same file 'same'"},
      {{"--video=-", "--wav=-"}, "only one of '--wav' and '--video' may write to stdout ('-')"},
      {{"--video=a", "--record=a"}, "'--record' and '--video' name the same file 'a'"},
      {{"--v"}, "option '--v' is ambiguous; possibilities: '--video' '--version'"},
      {{"--loop", "--video=a.mp4"},
       "'--loop' plays the show; it does not go with '--record', '--wav' or '--video'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Join(c.arguments));
    const CommandLine got = ParseCommandLine(c.arguments);
    // Stops here if the line was accepted, since std::get on the wrong alternative would throw
    // instead of giving a readable failure.
    ASSERT_TRUE(std::holds_alternative<ExitNow>(got));
    const ExitNow& exit = std::get<ExitNow>(got);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    // Full equality, so a second complaint or a missing newline fails too.
    EXPECT_EQ(exit.err, "dawn-over-ridgeway: " + std::string(c.message) + "\n" + std::string(kTry));
  }
}

TEST(ParseCommandLine, NamesEveryOptionAnAmbiguousPrefixCouldMean) {
  // Nothing stands between the dashes and the "=", so the name is an empty prefix, which fits any
  // option name.
  const CommandLine got = ParseCommandLine({"--=x"});
  ASSERT_TRUE(std::holds_alternative<ExitNow>(got));
  const ExitNow& exit = std::get<ExitNow>(got);
  EXPECT_EQ(exit.status, 2);
  EXPECT_EQ(exit.out, "");
  EXPECT_TRUE(
      exit.err.starts_with("dawn-over-ridgeway: option '--=x' is ambiguous; possibilities:"))
      << exit.err;
  for (std::string_view name :
       {"colors", "mute", "repeat", "record", "wav", "video", "loop", "window", "help",
        "version"}) {
    // The leading space and both quotes make the match a complete list entry: a longer name that
    // merely begins the same way does not count.
    EXPECT_NE(exit.err.find(" '--" + std::string(name) + "'"), std::string::npos) << name;
  }
  // One newline ends the message and one ends the hint, so the list of possibilities must stay on
  // a single line however long it gets.
  EXPECT_EQ(std::count(exit.err.begin(), exit.err.end(), '\n'), 2) << exit.err;
  EXPECT_TRUE(exit.err.ends_with(kTry)) << exit.err;
}

TEST(ParseCommandLine, HelpListsEveryOptionOnStdout) {
  const CommandLine got = ParseCommandLine({"--help"});
  ASSERT_TRUE(std::holds_alternative<ExitNow>(got));
  const ExitNow& help = std::get<ExitNow>(got);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: dawn-over-ridgeway [OPTION]...\n")) << help.out;
  // The newline and two spaces tie each option to the start of its own line, and the trailing
  // space ends the name or its value word. A mention inside another option's description would not
  // match.
  for (std::string_view option :
       {"\n  --colors=WHEN ", "\n  --mute ", "\n  --repeat=WHEN ", "\n  --record=FILE ",
        "\n  --wav=FILE ", "\n  --video=FILE ", "\n  --loop ", "\n  --window ", "\n  --help ",
        "\n  --version "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
  }
  // The two recordings line up: the help says how.
  EXPECT_NE(help.out.find("its sample 0 is time 0 of the --record cast"), std::string::npos)
      << help.out;
  // At most 79 bytes a line keeps the help from wrapping on an 80-column terminal, and the escape
  // check keeps it plain text when piped.
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79U) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
  // Descriptions start in one column, continuation lines included.
  const std::size_t column = help.out.find("open no sound device") - help.out.find("  --mute");
  // The column is the distance from the start of the --mute line to its description, counted from
  // 0. A second stream is needed because the first has been read to its end.
  std::istringstream again(help.out);
  for (std::string line; std::getline(again, line);) {
    // Lines without the two-space indent, such as the usage line, are not part of the option
    // table.
    if (!line.starts_with("  ")) continue;
    SCOPED_TRACE(line);
    // Must hold before the two lookups below, which would otherwise index past the end of a short
    // line.
    ASSERT_GT(line.size(), column);
    // A blank just before the column and a non-blank on it fix the start exactly; an option name
    // long enough to run into the descriptions fails here.
    EXPECT_EQ(line[column - 1], ' ');
    EXPECT_NE(line[column], ' ');
  }
}

// Whichever of the two comes first in the arguments wins, and what follows it is not reported:
// "--help", "--bogus" prints the help, while "--bogus", "--help" is refused in the table of errors
// above.
TEST(ParseCommandLine, HelpAndVersionAnswerAtOnceWhereverTheyStand) {
  const std::string version = "dawn-over-ridgeway " DAWN_VERSION "\n";
  // Taken from the parser itself, so these rows check only when the help appears; its contents are
  // checked in the test before.
  const std::string help = std::get<ExitNow>(ParseCommandLine({"--help"})).out;
  const struct {
    std::vector<std::string_view> arguments;
    std::string out;
  } cases[] = {
      {{"--version"}, version},
      {{"--vers"}, version},
      {{"--ve"}, version},
      {{"--h"}, help},
      {{"--mute", "--colors=16", "--help"}, help},
      {{"--version", "--help"}, version},
      {{"--help", "--version"}, help},
      {{"--help", "--bogus"}, help},
      {{"--version", "extra"}, version},  // options are read before the operands are refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Join(c.arguments));
    const CommandLine got = ParseCommandLine(c.arguments);
    ASSERT_TRUE(std::holds_alternative<ExitNow>(got));
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(std::get<ExitNow>(got), (ExitNow{.status = 0, .out = c.out, .err = ""}));
  }
  EXPECT_TRUE(std::string_view(DAWN_VERSION).find_first_not_of("0123456789.") ==
              std::string_view::npos);
  // The program name holds no dot, so both belong to the version, which has three parts as in
  // 1.2.3.
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2);
}

}  // namespace
}  // namespace dawn
