#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dawn {

enum class ColorMode : std::uint8_t { kSixteen, kTrueColor };
// What the user asked for; kAuto leaves it to COLORTERM.
enum class ColorChoice : std::uint8_t { kAuto, kSixteen, kTrueColor };

// When to send REP (CSI n b, repeat the preceding character). Many terminals
// that claim it repeat only ASCII, and a dropped repeat shifts the rest of the row.
enum class RepeatPolicy : std::uint8_t { kOff, kAfterAscii, kAll };

// What the terminal is told to expect: UTF-8, or nothing above 0x7F (an 8-bit
// character set, where UTF-8's bytes would read as C1 controls).
enum class CharacterSet : std::uint8_t { kUtf8, kAscii };
// What the user asked for; kLocale follows LC_ALL, LC_CTYPE or LANG.
enum class CharacterSetChoice : std::uint8_t { kLocale, kUtf8 };

// The terminal's own line drawing, as terminfo names it.
struct LineDrawing {
  std::string pairs{};   // acsc: a VT100 graphics character, then the one this terminal takes
  std::string enter{};   // smacs
  std::string exit{};    // rmacs
  std::string enable{};  // enacs: sent once before the first enter
  // A VT100's DEC special graphics, for a TERM terminfo does not know.
  static LineDrawing Vt100();
  friend bool operator==(const LineDrawing&, const LineDrawing&) = default;
};

// What SGR 5 does to a cell. The rxvt family does not blink: it shows a
// blinking cell on the bright colour of its 16-colour background (a 24-bit
// background stays as it is), which hides ink of that very colour.
enum class BlinkShown : std::uint8_t { kBlinking, kBrightBackground };

struct TerminalCapabilities {
  ColorMode color_mode = ColorMode::kSixteen;
  RepeatPolicy repeat = RepeatPolicy::kOff;
  CharacterSet character_set = CharacterSet::kUtf8;
  LineDrawing line_drawing{};  // with kAscii; empty: ASCII stand-ins only
  BlinkShown blink = BlinkShown::kBlinking;
  friend bool operator==(const TerminalCapabilities&, const TerminalCapabilities&) = default;
};

// colorterm: the value of COLORTERM (empty when unset), which kAuto follows;
// terminfo_offers_rep: whether TERM's terminfo entry has the rep capability,
// without which no policy sends REP. UTF-8, as on a terminal of today.
TerminalCapabilities DetectCapabilities(std::string_view colorterm, bool terminfo_offers_rep,
                                        ColorChoice colors, RepeatPolicy repeat);

// The environment's variables, as main reads them; nullopt: unset.
struct TerminalEnvironment {
  std::optional<std::string_view> term{};
  std::optional<std::string_view> colorterm{};
  std::optional<std::string_view> sty{};  // set inside GNU screen
  std::optional<std::string_view> lc_all{};
  std::optional<std::string_view> lc_ctype{};
  std::optional<std::string_view> lang{};
};

// What TERM's terminfo entry says.
struct TerminfoAnswer {
  bool known = false;  // false: no entry (or no TERM), taken as a VT terminal
  bool offers_rep = false;
  bool offers_cursor_addressing = false;  // cup
  LineDrawing line_drawing{};
};

// The character set the locale names, as tmux reads it: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty, UTF-8 only when it names that
// codeset (none set: the C locale).
CharacterSet LocaleCharacterSet(const TerminalEnvironment& environment);

// The same rule for the terminal the show runs on, with what the environment
// adds: inside GNU screen (STY), which shows no 24-bit colour and ignores REP,
// auto means 16 colours and no REP whatever TERM and COLORTERM say (tmux
// needs nothing of its own: auto sends REP after ASCII only anyway). An
// explicit --colors or --repeat wins. A TERM or COLORTERM of the rxvt family
// (a multiplexer started in rxvt-unicode keeps its COLORTERM) shows blink in
// 16 colours as a bright background.
TerminalCapabilities DetectCapabilities(const TerminalEnvironment& environment,
                                        const TerminfoAnswer& terminfo, ColorChoice colors,
                                        RepeatPolicy repeat, CharacterSetChoice character_set);

// Why the show cannot run on this terminal (TERM=dumb, or an entry without
// cursor addressing), as one line; nullopt when it can. An unknown TERM is
// taken as a VT terminal.
std::optional<std::string> UnusableTerminal(const TerminalEnvironment& environment,
                                            const TerminfoAnswer& terminfo);

}  // namespace dawn
