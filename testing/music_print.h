/*
 * Prints note entries and their start ticks readably, through the PrintTo overloads that
 * GoogleTest finds by argument-dependent lookup.
 */
#pragma once

#include <ostream>

#include "music/mml.h"
#include "music/time_source.h"

namespace dawn {

inline void PrintTo(const NoteEntry& entry, std::ostream* os) {
  *os << "{" << entry.frequency_hz << " Hz, " << entry.duration_ticks << " ticks}";
}

inline void PrintTo(const EntryStart& start, std::ostream* os) {
  *os << "@" << start.tick << " ";
  PrintTo(start.entry, os);
}

}  // namespace dawn
