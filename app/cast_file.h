#pragma once

// The show's pictures as an asciicast v2 recording: what the live terminal
// is sent, frame by frame, at the times the show presents them. Pure: the
// bytes are built here and written elsewhere (host/file_output.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/simulated_show.h"
#include "screen/terminal_capabilities.h"

namespace dawn {

// One "o" event: bytes for the terminal at a time.
struct CastEvent {
  std::int64_t time_us = 0;
  std::string bytes;
  friend bool operator==(const CastEvent&, const CastEvent&) = default;
};

// What the live terminal is sent for the show, frame by frame: the first
// event carries the terminal's modes before the opening picture; the last
// one is the reset that gives the terminal back, cursor below the finale.
std::vector<CastEvent> CastEvents(const PresentedShow& show, TerminalCapabilities capabilities);

// The terminal the bytes are meant for, as the cast's header names it.
// Fixed, not read from the environment, so every machine makes the same file.
struct CastTerminal {
  std::string_view term = "xterm-256color";
  std::string_view colorterm = "truecolor";  // empty for 16 colours
};
CastTerminal CastTerminalFor(TerminalCapabilities capabilities);

// The whole asciicast v2 file: a header line, then one event a line.
// Times have six decimals (whole microseconds), written without the locale.
std::string CastText(const std::vector<CastEvent>& events, const CastTerminal& terminal);

// Whole microseconds as seconds with six decimals: 1234567 -> "1.234567".
std::string CastSeconds(std::int64_t microseconds);

}  // namespace dawn
