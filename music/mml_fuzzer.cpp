// Any byte string either parses to entries that the timer can play, with a
// state in range, or is rejected at a position inside the string.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "music/mml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const dawn::ParsedMusic parsed = dawn::ParseMusicString(text, dawn::PlayerState{});
    const dawn::PlayerState& state = parsed.state;
    if (state.tempo < 32 || state.tempo > 255 || state.octave < 0 || state.octave > 6 ||
        state.default_length < 1 || state.default_length > 64) {
      std::abort();
    }
    for (const dawn::NoteEntry& entry : parsed.entries) {
      if (entry.duration_ticks <= 0 || entry.frequency_hz > 8372) std::abort();
    }
  } catch (const dawn::MusicStringError& error) {
    if (error.position() >= size) std::abort();
  }
  return 0;
}
