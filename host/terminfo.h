#pragma once

namespace dawn {

// Whether TERM's terminfo entry offers rep (repeat the preceding character).
// Never prints and never exits; an unknown or null TERM offers nothing.
bool TerminfoOffersRep(const char* term);

}  // namespace dawn
