#include "host/terminfo.h"

// Kept apart: term.h defines macros named like ordinary words (columns, lines).
#include <term.h>
#include <unistd.h>

#include <string>

namespace dawn {
namespace {

bool Present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// A string capability without its padding ($<5>, $<2*/>): the show sends
// bytes, not delays.
std::string StringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (!Present(value)) return {};
  std::string text(value);
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

}  // namespace

TerminfoAnswer AskTerminfo(const char* term) {
  TerminfoAnswer answer;
  if (term == nullptr || *term == '\0') return answer;
  int error = 0;
  // With an error pointer setupterm reports instead of printing and exiting.
  if (setupterm(term, STDOUT_FILENO, &error) != 0) return answer;
  answer.known = true;
  answer.offers_rep = Present(tigetstr("rep"));
  answer.offers_cursor_addressing = Present(tigetstr("cup"));
  answer.line_drawing = {.pairs = StringCapability("acsc"),
                         .enter = StringCapability("smacs"),
                         .exit = StringCapability("rmacs"),
                         .enable = StringCapability("enacs")};
  del_curterm(cur_term);
  return answer;
}

}  // namespace dawn
