#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace dawn {

enum class PlayMode : std::uint8_t { kForeground, kBackground };

// What a music string leaves for the next one.
struct PlayerState {
  int tempo = 120;         // quarter notes a minute, 32-255
  int octave = 4;          // 0-6
  int default_length = 4;  // 1-64: 1 whole, 2 half, 4 quarter...
  PlayMode mode = PlayMode::kForeground;
  friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

// One queue entry: a tone (frequency_hz > 0) or a silence (frequency_hz == 0).
struct NoteEntry {
  std::uint32_t frequency_hz = 0;
  std::int64_t duration_ticks = 0;
  friend bool operator==(const NoteEntry&, const NoteEntry&) = default;
};

struct ParsedMusic {
  std::vector<NoteEntry> entries;
  PlayerState state;  // the player state after the string
};

// A malformed music string: nothing of it is queued and the state is unchanged.
class MusicStringError : public std::runtime_error {
 public:
  explicit MusicStringError(std::size_t position)
      : std::runtime_error("Illegal function call"), position_(position) {}
  std::size_t position() const { return position_; }  // offset of the offending byte

 private:
  std::size_t position_;
};

// Reads a whole music string against the state it starts from. Pure.
// Commands, letters in either case: Tn (32-255), On (0-6), < and >, Ln (1-64),
// A-G with an optional #, N0 (a rest), up to two dots after a note or rest,
// MB and MF. Spaces between commands, and before a number, are skipped.
// Anything else throws MusicStringError at the offending command.
ParsedMusic ParseMusicString(std::string_view text, const PlayerState& state);

}  // namespace dawn
