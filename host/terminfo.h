#pragma once

#include "screen/terminal_capabilities.h"

namespace dawn {

// What TERM's terminfo entry says: rep, cup, and the line drawing (acsc,
// smacs, rmacs, enacs, padding removed). Never prints and never exits; an
// unknown or null TERM is not known and offers nothing.
TerminfoAnswer AskTerminfo(const char* term);

}  // namespace dawn
