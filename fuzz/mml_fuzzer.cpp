// Any bytes as a music string, read against any valid starting state: the
// reader either rejects the string at a position inside it or returns entries
// and a state that the player can use as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "music/mml.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool ValidState(const dawn::PlayerState& state) {
  return state.tempo >= 32 && state.tempo <= 255 && state.octave >= 0 && state.octave <= 6 &&
         state.default_length >= 1 && state.default_length <= 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  dawn::PlayerState start;
  start.tempo = 32 + data[0] % 224;
  start.octave = data[1] % 7;
  start.default_length = 1 + data[2] % 64;
  start.mode = (data[3] & 1) != 0 ? dawn::PlayMode::kBackground : dawn::PlayMode::kForeground;
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

  try {
    const dawn::ParsedMusic parsed = dawn::ParseMusicString(text, start);
    Check(ValidState(parsed.state));
    // A note queues at most a tone and a silence, and every note or rest takes a byte.
    Check(parsed.entries.size() <= 2 * text.size());
    for (const dawn::NoteEntry& entry : parsed.entries) {
      Check(entry.duration_ticks > 0);
      Check(entry.frequency_hz == 0 || (entry.frequency_hz >= 16 && entry.frequency_hz <= 20'000));
    }
    // Reading is pure: the same string from the same state gives the same result.
    const dawn::ParsedMusic again = dawn::ParseMusicString(text, start);
    Check(again.entries == parsed.entries && again.state == parsed.state);
  } catch (const dawn::MusicStringError& error) {
    Check(error.position() < text.size());  // at the offending byte, inside the string
  }
  return 0;
}
