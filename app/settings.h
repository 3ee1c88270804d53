#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "screen/terminal_capabilities.h"

namespace dawn {

// What the command line chose. Run without arguments, the show is the default.
struct Settings {
  ColorChoice colors = ColorChoice::kAuto;
  bool mute = false;  // no sound device: the pictures keep the tune's pace on the steady clock
  RepeatPolicy repeat = RepeatPolicy::kAfterAscii;
  CharacterSetChoice character_set = CharacterSetChoice::kLocale;
  // Empty: not asked for; "-": stdout. With either, the show is written to
  // files at once instead of being played.
  std::string record_path{};  // an asciicast v2 recording of the pictures
  std::string wav_path{};     // the tune as a WAV file
  std::string video_path{};   // the pictures and the tune as an MP4
  bool window = false;        // a window of its own, as the PC's text mode, instead of the terminal
  bool loop = false;          // the show again and again, until a key
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The command line asked for something other than the show (--help, --version)
// or was wrong: print these and exit.
struct ExitNow {
  int status = 0;
  std::string out;  // for stdout
  std::string err;  // for stderr
  friend bool operator==(const ExitNow&, const ExitNow&) = default;
};

using CommandLine = std::variant<Settings, ExitNow>;

inline constexpr int kUsageExitStatus = 2;

// Reads the arguments after the program's name the way getopt_long does with
// GNU conventions: --name=value or --name value, any unambiguous prefix of a
// name, "--" ends the options. The show takes no operands. Pure: touches no
// global state and prints nothing.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace dawn
