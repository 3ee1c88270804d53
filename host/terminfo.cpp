#include "host/terminfo.h"

// Kept apart: term.h defines macros named like ordinary words (columns, lines).
#include <term.h>
#include <unistd.h>

namespace dawn {

bool TerminfoOffersRep(const char* term) {
  if (term == nullptr || *term == '\0') return false;
  int error = 0;
  // With an error pointer setupterm reports instead of printing and exiting.
  if (setupterm(term, STDOUT_FILENO, &error) != 0) return false;
  char* rep = tigetstr("rep");
  const bool offered = rep != nullptr && rep != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return offered;
}

}  // namespace dawn
