/*
 * Turns the command line into Settings, or into an ExitNow with the text and status to end with.
 * One table, kOptions, drives it: ParseCommandLine finds an entry by name or unique prefix through
 * FindOption, settles whether it has a value, and calls the entry's apply function, which stores
 * into Settings or answers with an Applied code. Usage prints the help from the same table. Checks
 * that concern several options together run only after all arguments have been read.
 */
#include "app/settings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#ifndef DAWN_VERSION
#error "DAWN_VERSION (the project's version) must be defined by the build"
#endif

namespace dawn {
namespace {

constexpr std::string_view kProgram = "dawn-over-ridgeway";

// What an apply function tells the parser: go on, refuse the value, or stop at once with the help
// or version text.
enum class Applied : std::uint8_t { kOk, kBadValue, kShowHelp, kShowVersion };

// Matches the whole word and its case, without the prefixes that option names allow; into is
// untouched when nothing matches.
template <typename T, std::size_t N>
Applied Choose(std::string_view value, const std::array<std::pair<std::string_view, T>, N>& words,
               T& into) {
  for (const auto& [word, meaning] : words) {
    if (value == word) {
      into = meaning;
      return Applied::kOk;
    }
  }
  return Applied::kBadValue;
}

// The values text in kOptions repeats these words for the error message, so a new word must be
// added in both places.
constexpr std::array<std::pair<std::string_view, ColorChoice>, 3> kColorWords{{
    {"auto", ColorChoice::kAuto},
    {"16", ColorChoice::kSixteen},
    {"truecolor", ColorChoice::kTrueColor},
}};

constexpr std::array<std::pair<std::string_view, RepeatPolicy>, 3> kRepeatWords{{
    {"auto", RepeatPolicy::kAfterAscii},
    {"all", RepeatPolicy::kAll},
    {"off", RepeatPolicy::kOff},
}};

// An empty path stands for an option not given, so --wav= is refused here instead of being
// silently ignored.
Applied TakePath(std::string_view value, std::string& into) {
  if (value.empty()) return Applied::kBadValue;
  into = value;
  return Applied::kOk;
}

// The apply functions are lambdas without captures, which convert to plain pointers, so the table
// can be constexpr. An entry with an empty value_name must not answer kBadValue, because the
// parser then reads a value that was not given.
struct Option {
  std::string_view name;         // without the leading "--"
  std::string_view value_name;   // empty: the option takes no value
  std::string_view values;       // the values it takes, when they are a fixed set
  std::string_view description;  // for --help; a '\n' continues it on the next line
  Applied (*apply)(std::string_view value, Settings& settings);
};

// Every option: the parser and --help both read this table.
constexpr std::array kOptions{
    Option{
        "colors", "WHEN", "auto, 16, truecolor",
        "colours: auto (the default) uses the exact palette when\n"
        "COLORTERM is truecolor or 24bit, else 16 colours; inside\n"
        "GNU screen (STY set) always 16 colours",
        [](std::string_view value, Settings& s) { return Choose(value, kColorWords, s.colors); }},
    Option{"mute", "", "", "open no sound device; the pictures keep the tune's pace",
           [](std::string_view, Settings& s) {
             s.mute = true;
             return Applied::kOk;
           }},
    Option{
        "repeat", "WHEN", "auto, all, off",
        "the terminal's REP (repeat a character), where TERM's\n"
        "terminfo offers it: auto (the default) only after ASCII,\n"
        "and never inside GNU screen; all after any character; off\n"
        "never",
        [](std::string_view value, Settings& s) { return Choose(value, kRepeatWords, s.repeat); }},
    Option{"record", "FILE", "a file name, or - for stdout",
           "write the show to FILE as an asciicast v2 recording\n"
           "(- for stdout) at once instead of playing it, in\n"
           "truecolor unless --colors=16",
           [](std::string_view value, Settings& s) { return TakePath(value, s.record_path); }},
    Option{"wav", "FILE", "a file name, or - for stdout",
           "write the tune to FILE as a WAV (48 kHz, mono, 16-bit)\n"
           "at once; its sample 0 is time 0 of the --record cast",
           [](std::string_view value, Settings& s) { return TakePath(value, s.wav_path); }},
    Option{"video", "FILE", "a file name, or - for stdout",
           "write the show to FILE as an MP4 video (H.264, 720x400,\n"
           "30 frames a second, the tune as AAC) at once; its time 0\n"
           "is time 0 of the --record cast",
           [](std::string_view value, Settings& s) { return TakePath(value, s.video_path); }},
    Option{"loop", "", "",
           "play the show again and again, the finale standing a few\n"
           "seconds between rounds; here the first key ends it",
           [](std::string_view, Settings& s) {
             s.loop = true;
             return Applied::kOk;
           }},
    Option{"window", "", "",
           "show it in a window of its own as the PC's text mode\n"
           "did (9x16 glyphs, 4:3, blink); F11 or Alt+Enter: full screen",
           [](std::string_view, Settings& s) {
             s.window = true;
             return Applied::kOk;
           }},
    Option{"utf8", "", "",
           "send UTF-8 whatever the locale says (as tmux -u); without\n"
           "it a locale (LC_ALL, LC_CTYPE or LANG) that names no UTF-8\n"
           "codeset gets no byte above 0x7F: the terminal's own line\n"
           "drawing and ASCII stand-ins",
           [](std::string_view, Settings& s) {
             s.character_set = CharacterSetChoice::kUtf8;
             return Applied::kOk;
           }},
    Option{"help", "", "", "show this help and exit",
           [](std::string_view, Settings&) { return Applied::kShowHelp; }},
    Option{"version", "", "", "show the version and exit",
           [](std::string_view, Settings&) { return Applied::kShowVersion; }},
};

// Works in two passes: the first builds the option heads and finds the widest, the second sets the
// descriptions beside them in one column.
std::string Usage() {
  std::string text = "Usage: " + std::string(kProgram) + " [OPTION]...\n";
  text +=
      "A self-running music show for the terminal: a town under a banded sky\n"
      "at dawn, redrawn to a PC-speaker tune. Any key shortens a pause;\n"
      "Ctrl-C ends the show.\n\nOptions:\n";
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const Option& option : kOptions) {
    std::string head("  --");
    head += option.name;
    if (!option.value_name.empty()) {
      head += '=';
      head += option.value_name;
    }
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    std::string_view description = kOptions[i].description;
    std::string head = heads[i];
    while (true) {
      const std::size_t end = description.find('\n');
      // With --colors=WHEN the widest head is 15 characters, so each description line starts after
      // 17.
      head.resize(width + 2, ' ');
      text += head;
      // When no newline is left, end is npos and substr takes the rest.
      text += description.substr(0, end);
      text += '\n';
      if (end == std::string_view::npos) break;
      description.remove_prefix(end + 1);
      // An emptied head is padded to spaces alone, which indents the continuation lines.
      head.clear();
    }
  }
  text += "\nThe manual: man 6 " + std::string(kProgram) + "\n";
  return text;
}

ExitNow UsageError(std::string message) {
  return ExitNow{.status = kUsageExitStatus,
                 .out = {},
                 .err = std::string(kProgram) + ": " + message + "\nTry '" + std::string(kProgram) +
                        " --help' for more information.\n"};
}

// The option a name (or a prefix of one) stands for; an error when none or several do.
std::variant<const Option*, ExitNow> FindOption(std::string_view name, std::string_view written) {
  // These point into the static table, so the results outlive this call.
  std::vector<const Option*> matches;
  for (const Option& option : kOptions) {
    // An exact name wins at once, even if it is also the start of a longer one.
    if (option.name == name) return &option;
    if (option.name.starts_with(name)) matches.push_back(&option);
  }
  // A prefix counts only when unique: --wi finds window, but --w fits both wav and window and is
  // an error.
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) return UsageError("unrecognized option '" + std::string(written) + "'");
  std::string message = "option '" + std::string(written) + "' is ambiguous; possibilities:";
  for (const Option* option : matches) message += " '--" + std::string(option->name) + "'";
  return UsageError(std::move(message));
}

}  // namespace

// Arguments take effect from left to right, so a later value replaces an earlier one, and the
// first option error, help or version ends the parse.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  Settings settings;
  std::vector<std::string_view> operands;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") {
      // Everything after -- is an operand, even if it starts with dashes.
      operands.insert(operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      arguments.end());
      break;
    }
    if (!argument.starts_with("--")) {
      // A lone - is an operand; -x is refused, naming only its first letter.
      if (argument.size() > 1 && argument.front() == '-') {
        return UsageError("invalid option -- '" + std::string(1, argument[1]) + "'");
      }
      operands.push_back(argument);  // as getopt_long permutes, options after it still count
      continue;
    }

    const std::string_view body = argument.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    auto found = FindOption(name, argument);
    if (auto* error = std::get_if<ExitNow>(&found)) return std::move(*error);
    const Option& option = *std::get<const Option*>(found);

    // An optional tells --wav= (a value, but empty) from --wav (no value yet).
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) value = body.substr(equals + 1);
    if (option.value_name.empty() && value) {
      return UsageError("option '--" + std::string(option.name) + "' doesn't allow an argument");
    }
    if (!option.value_name.empty() && !value) {
      if (i + 1 == arguments.size()) {
        return UsageError("option '--" + std::string(option.name) + "' requires an argument");
      }
      // The next argument is taken whatever it looks like, and ++i keeps the loop from reading it
      // again: --wav --mute writes to a file named --mute.
      value = arguments[++i];
    }

    switch (option.apply(value.value_or(""), settings)) {
      case Applied::kOk:
        break;
      case Applied::kBadValue:
        // The value is set here, since in the table only options that take one can answer
        // kBadValue.
        return UsageError("invalid argument '" + std::string(*value) + "' for '--" +
                          std::string(option.name) + "' (valid: " + std::string(option.values) +
                          ")");
      case Applied::kShowHelp:
        // Operands are not yet checked, so help is shown even after a stray one.
        return ExitNow{.status = 0, .out = Usage(), .err = {}};
      case Applied::kShowVersion:
        return ExitNow{
            .status = 0, .out = std::string(kProgram) + " " DAWN_VERSION "\n", .err = {}};
    }
  }
  // Operands are refused only now, and only the first is named.
  if (!operands.empty()) {
    return UsageError("unexpected argument '" + std::string(operands.front()) + "'");
  }
  const bool writes_files =
      !settings.record_path.empty() || !settings.wav_path.empty() || !settings.video_path.empty();
  // RecordShow does not look at loop, so the pair is refused rather than half obeyed.
  if (settings.loop && writes_files) {
    return UsageError("'--loop' plays the show; it does not go with '--record', '--wav' or "
                      "'--video'");
  }
  const std::array<std::pair<std::string_view, const std::string*>, 3> files{{
      {"--record", &settings.record_path},
      {"--wav", &settings.wav_path},
      {"--video", &settings.video_path},
  }};
  // The inner index starts after the outer one, so each pair is compared once and no path with
  // itself.
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const std::string& path = *files[i].second;
      // Two options not given both have empty paths, which are no clash.
      if (path.empty() || path != *files[j].second) continue;
      const std::string both =
          "'" + std::string(files[i].first) + "' and '" + std::string(files[j].first) + "'";
      // Both outputs would run together in one stream.
      if (path == "-") return UsageError("only one of " + both + " may write to stdout ('-')");
      return UsageError(both + " name the same file '" + path + "'");
    }
  }
  return settings;
}

}  // namespace dawn
