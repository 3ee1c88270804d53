/*
 * Turns environment values, a terminfo answer and the user's choices into one set of capabilities,
 * and gives a reason when the terminal cannot be used. The fuller overload first adjusts the
 * automatic choices for GNU screen, then leaves colour and repeat to the simpler one and adds
 * character set, line drawing and blink. The blink decision comes last because it reads the colour
 * mode already settled.
 */
#include "screen/terminal_capabilities.h"

namespace dawn {

TerminalCapabilities DetectCapabilities(std::string_view colorterm, bool terminfo_offers_rep,
                                        ColorChoice colors, RepeatPolicy repeat) {
  TerminalCapabilities caps;
  switch (colors) {
    case ColorChoice::kAuto:
      if (colorterm == "truecolor" || colorterm == "24bit") caps.color_mode = ColorMode::kTrueColor;
      break;
    case ColorChoice::kSixteen:
      caps.color_mode = ColorMode::kSixteen;
      break;
    case ColorChoice::kTrueColor:
      caps.color_mode = ColorMode::kTrueColor;
      break;
  }
  // The policy is a request and terminfo a veto: kAll without rep still ends as kOff.
  caps.repeat = terminfo_offers_rep ? repeat : RepeatPolicy::kOff;
  return caps;
}

LineDrawing LineDrawing::Vt100() {
  return {.pairs = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
          .enter = "\x1b(0",  // SCS: G0 is DEC special graphics
          .exit = "\x1b(B",   // SCS: G0 is ASCII
          .enable = {}};
}

namespace {

bool NamesUtf8(std::string_view locale) {
  std::string lower;
  for (char c : locale) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

CharacterSet LocaleCharacterSet(const TerminalEnvironment& environment) {
  // The first non-empty variable decides even when it names no UTF-8: LC_ALL=C with
  // LANG=en_US.UTF-8 gives kAscii.
  for (const auto& variable : {environment.lc_all, environment.lc_ctype, environment.lang}) {
    if (variable && !variable->empty()) {
      return NamesUtf8(*variable) ? CharacterSet::kUtf8 : CharacterSet::kAscii;
    }
  }
  return CharacterSet::kAscii;
}

TerminalCapabilities DetectCapabilities(const TerminalEnvironment& environment,
                                        const TerminfoAnswer& terminfo, ColorChoice colors,
                                        RepeatPolicy repeat, CharacterSetChoice character_set) {
  const bool in_screen = environment.sty.has_value();
  if (in_screen) {
    // Has to happen before the call below, where kAuto would follow COLORTERM: truecolor with sty
    // set ends as kSixteen.
    if (colors == ColorChoice::kAuto) colors = ColorChoice::kSixteen;
    if (repeat == RepeatPolicy::kAfterAscii) repeat = RepeatPolicy::kOff;
  }
  TerminalCapabilities caps =
      DetectCapabilities(environment.colorterm.value_or(""), terminfo.offers_rep, colors, repeat);
  caps.character_set = character_set == CharacterSetChoice::kUtf8 ? CharacterSet::kUtf8
                                                                  : LocaleCharacterSet(environment);
  if (caps.character_set == CharacterSet::kAscii) {
    caps.line_drawing = terminfo.known ? terminfo.line_drawing : LineDrawing::Vt100();
    // Line drawing needs both the switch and the map. With either empty the whole struct is
    // cleared, so no leftover enable or exit string is sent.
    if (caps.line_drawing.enter.empty() || caps.line_drawing.pairs.empty()) caps.line_drawing = {};
  }
  // rxvt, rxvt-unicode, rxvt-unicode-256color, rxvt-256color... for TERM;
  // rxvt or rxvt-xpm for the COLORTERM rxvt-unicode exports, which tmux and
  // GNU screen keep from the terminal their session started in while they
  // set TERM to their own.
  const bool rxvt = environment.term.value_or("").starts_with("rxvt") ||
                    environment.colorterm.value_or("").starts_with("rxvt");
  if (caps.color_mode == ColorMode::kSixteen && rxvt) caps.blink = BlinkShown::kBrightBackground;
  return caps;
}

std::optional<std::string> UnusableTerminal(const TerminalEnvironment& environment,
                                            const TerminfoAnswer& terminfo) {
  const std::string term(environment.term.value_or(""));
  if (term == "dumb") {
    return "TERM=dumb: a dumb terminal has no cursor addressing (cup); the show needs a VT "
           "terminal";
  }
  // Without the test of known, a TERM with no entry would be refused too, since
  // offers_cursor_addressing defaults to false.
  if (terminfo.known && !terminfo.offers_cursor_addressing) {
    return "TERM=" + term +
           ": its terminfo entry has no cursor addressing (cup); the show needs a "
           "VT terminal";
  }
  return std::nullopt;
}

}  // namespace dawn
