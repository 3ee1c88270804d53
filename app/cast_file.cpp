/*
 * Turns a presented show into asciicast text in two steps: CastEvents renders the pictures in
 * order into timed byte strings, and CastText writes these after a header line. The events and the
 * CastTerminal should come from the same capabilities, or the header would promise colours the
 * bytes do not use.
 */
#include "app/cast_file.h"

#include <cstdio>

#include "app/json_string.h"
#include "screen/terminal_renderer.h"

namespace dawn {

std::vector<CastEvent> CastEvents(const PresentedShow& show, TerminalCapabilities capabilities) {
  std::vector<CastEvent> events;
  TerminalRenderer renderer(capabilities, TerminalSize{});
  std::string frame(EnterModesSequence());  // sent with the first frame, as Terminal::Start does
  for (const PresentedPicture& picture : show.pictures) {
    // One renderer serves all pictures and appends to frame; a picture that leaves frame empty
    // gets no event.
    renderer.Render(picture.screen, frame);
    if (frame.empty()) continue;
    events.push_back({MicrosecondsOfTicks(MusicTicks(picture.due_tick)).count(), std::move(frame)});
    // A moved-from string has unspecified contents, so it is emptied before the next picture
    // appends to it.
    frame.clear();
  }
  const TextScreen* last = show.pictures.empty() ? nullptr : &show.pictures.back().screen;
  events.push_back(
      {ShowEndMicroseconds(show.timeline), ResetSequence(RestingCursor(last, TerminalSize{}))});
  return events;
}

CastTerminal CastTerminalFor(TerminalCapabilities capabilities) {
  CastTerminal terminal;
  if (capabilities.color_mode != ColorMode::kTrueColor) terminal.colorterm = "";
  return terminal;
}

std::string CastSeconds(std::int64_t microseconds) {
  // Integer parts need no rounding: 1050000 gives 1 and 050000, padded with zeros to six digits.
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(microseconds / 1'000'000),
                static_cast<long long>(microseconds % 1'000'000));
  return text;
}

std::string CastText(const std::vector<CastEvent>& events, const CastTerminal& terminal) {
  std::string text =
      "{\"version\": 2, \"width\": " + std::to_string(TextScreen::kColumns) +
      ", \"height\": " + std::to_string(TextScreen::kRows) +
      ", \"title\": \"Dawn Over Ridgeway\", \"env\": {\"TERM\": " + JsonString(terminal.term) +
      ", \"COLORTERM\": " + JsonString(terminal.colorterm) + "}}\n";
  for (const CastEvent& event : events) {
    text += '[';
    text += CastSeconds(event.time_us);
    text += ", \"o\", ";
    // Escaped newlines keep each event on its own line.
    text += JsonString(event.bytes);
    text += "]\n";
  }
  return text;
}

}  // namespace dawn
