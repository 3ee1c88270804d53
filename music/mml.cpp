/*
 * Parses a music string into tones and silences measured in ticks, together with the player state
 * it leaves. Reader goes through the text once: setting commands change its own copy of the state,
 * and notes and rests take their pitch and length from that copy as it stands at their position,
 * so the order of commands matters. An error throws with a position in the text; the entries read
 * so far are dropped and the caller's state is unchanged.
 */
#include "music/mml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace dawn {
namespace {

// Lengths count in units of 2.5 ms: a whole note at tempo 1 (four quarters
// of a minute each) is 96,000 of them.
constexpr std::int64_t kUnitsPerWholeNoteAtTempo1 = 96'000;

constexpr int kMinTempo = 32;
constexpr int kMaxTempo = 255;
constexpr int kMinOctave = 0;
constexpr int kMaxOctave = 6;
constexpr int kMinLength = 1;
constexpr int kMaxLength = 64;
constexpr int kMaxDots = 2;
// Large enough to hold any accepted argument; keeps a long digit run from overflowing.
constexpr int kNumberCap = 1'000'000;

// Octave 6, C to B.
constexpr std::array<std::uint32_t, 12> kOctave6Hz = {4186, 4435, 4699, 4978, 5274, 5588,
                                                      5920, 6272, 6645, 7040, 7459, 7902};

// Semitone of each letter from A to G, counted from C.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

// Scales the octave 6 table down by powers of two, rounding halves up: D# in octave 4 is 4978 / 4
// = 1244.5, which gives 1245. B# in octave 6 has index 84, so it lands in octave 7 and doubles
// 4186 to 8372.
std::uint32_t PitchHz(int octave, int semitone) {
  // A sharp on B belongs to the next octave's C.
  const int index = octave * 12 + semitone;
  const int note_octave = index / 12;
  const std::uint32_t base = kOctave6Hz[static_cast<std::size_t>(index % 12)];
  if (note_octave >= kMaxOctave) return base << (note_octave - kMaxOctave);
  const int shift = kMaxOctave - note_octave;
  return (base + (1u << (shift - 1))) >> shift;
}

// One and a half ticks per unit, rounded down: 175 units give 262.
std::int64_t UnitsToTicks(std::int64_t units) { return units + units / 2; }

class Reader {
 public:
  Reader(std::string_view text, const PlayerState& state) : text_(text), state_(state) {}

  ParsedMusic Read() {
    while (SkipSpaces(), pos_ < text_.size()) {
      const std::size_t start = pos_;
      const char command = Upper(text_[pos_++]);
      switch (command) {
        case 'T':
          state_.tempo = Argument(start, kMinTempo, kMaxTempo);
          break;
        case 'O':
          state_.octave = Argument(start, kMinOctave, kMaxOctave);
          break;
        case 'L':
          state_.default_length = Argument(start, kMinLength, kMaxLength);
          break;
        case '<':
          // At the lowest octave this does nothing, whereas O with a number out of range is an
          // error.
          if (state_.octave > kMinOctave) --state_.octave;
          break;
        case '>':
          if (state_.octave < kMaxOctave) ++state_.octave;
          break;
        case 'N':
          // N accepts only 0 and stands for a rest of the default length.
          Argument(start, 0, 0);
          Rest(Dotted(QuarterUnits()));
          break;
        case 'M':
          Mode(start);
          break;
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'E':
        case 'F':
        case 'G':
          // A letter takes no length of its own: in C4 the 4 is read as the next command and
          // throws.
          Note(command);
          break;
        default:
          throw MusicStringError(start);
      }
    }
    return ParsedMusic{std::move(entries_), state_};
  }

 private:
  static char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  void SkipSpaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  // A command's number: required, within [low, high]; the error points at the command.
  int Argument(std::size_t command_pos, int low, int high) {
    SkipSpaces();
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) throw MusicStringError(command_pos);
    int value = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      // Growth stops at the cap, so the value stays below 10,000,000 and fits an int; the
      // remaining digits are still consumed.
      if (value < kNumberCap) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (value < low || value > high) throw MusicStringError(command_pos);
    return value;
  }

  void Mode(std::size_t command_pos) {
    SkipSpaces();
    if (pos_ >= text_.size()) throw MusicStringError(command_pos);
    switch (Upper(text_[pos_])) {
      case 'B':
        state_.mode = PlayMode::kBackground;
        break;
      case 'F':
        state_.mode = PlayMode::kForeground;
        break;
      default:
        throw MusicStringError(pos_);
    }
    ++pos_;
  }

  // T120 L4 gives 96000 / 480 = 200 units, half a second. T and L reject 0, so neither can bring
  // in a zero divisor.
  std::int64_t QuarterUnits() const {
    return kUnitsPerWholeNoteAtTempo1 /
           (static_cast<std::int64_t>(state_.tempo) * state_.default_length);
  }

  // Reads the dots that follow a note or rest: the first adds q/2, the second q/4.
  std::int64_t Dotted(std::int64_t q) {
    std::int64_t units = q;
    int dots = 0;
    while (SkipSpaces(), pos_ < text_.size() && text_[pos_] == '.') {
      if (++dots > kMaxDots) throw MusicStringError(pos_);
      // With q = 200, two dots give 200 + 100 + 50 = 350.
      units += dots == 1 ? q / 2 : q / 4;
      ++pos_;
    }
    return units;
  }

  void Note(char letter) {
    int semitone = kLetterSemitone[static_cast<std::size_t>(letter - 'A')];
    SkipSpaces();
    if (pos_ < text_.size() && text_[pos_] == '#') {
      ++semitone;
      ++pos_;
    }
    const std::int64_t units = Dotted(QuarterUnits());
    // Seven eighths sound and one eighth is silent: 200 units split into 175 and 25. At T255 L64 a
    // note has 5 units: 4 of tone and a silence of 0, for which no entry is added.
    const std::int64_t tone_units = std::max<std::int64_t>(1, 7 * units / 8);
    const std::int64_t silence_units = units / 8;
    entries_.push_back({PitchHz(state_.octave, semitone), UnitsToTicks(tone_units)});
    if (silence_units > 0) entries_.push_back({0, UnitsToTicks(silence_units)});
  }

  void Rest(std::int64_t units) { entries_.push_back({0, UnitsToTicks(units)}); }

  std::string_view text_;
  PlayerState state_;
  std::size_t pos_ = 0;
  std::vector<NoteEntry> entries_;
};

}  // namespace

ParsedMusic ParseMusicString(std::string_view text, const PlayerState& state) {
  return Reader(text, state).Read();
}

}  // namespace dawn
