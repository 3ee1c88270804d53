/*
 * Checks how ParseMusicString turns a music string and a starting PlayerState into queue entries
 * and the state left afterwards. The tests compare pitches, ticks and state with fixed figures or
 * with the result of an equivalent string. Lengths follow one chain: 96000 / (tempo * length)
 * units, plus a half and a quarter for dots, then seven eighths tone and one eighth silence, with
 * one and a half ticks to a unit, rounded down at each step. Strings that cannot be parsed must
 * end in a MusicStringError that carries a position.
 */
#include "music/mml.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/music_print.h"

namespace dawn {
namespace {

// Octave 3 makes C 523 Hz; rows that begin from {} are at octave 4, where C is 1047 Hz.
PlayerState Tempo255() {
  PlayerState state;
  state.tempo = 255;
  state.octave = 3;
  return state;
}

std::int64_t TotalTicks(const std::vector<NoteEntry>& entries) {
  std::int64_t total = 0;
  for (const NoteEntry& entry : entries) total += entry.duration_ticks;
  return total;
}

TEST(MusicString, NoteValuesAtTempo255GiveTheTunesTicks) {
  struct Case {
    const char* music;
    std::int64_t tone_ticks;  // 0: a rest
    std::int64_t silence_ticks;
  };
  // For L4C, 96000 / (255 * 4) is cut to 94 units: 82 of tone last 123 ticks and 11 of silence 16.
  // A rest is not split, so L4N0 keeps all 94 units as one entry of 141 ticks.
  const Case cases[] =
      {
          {"L4C", 123, 16},   {"L2C", 246, 34}, {"L2C.", 369, 52}, {"L1C", 493, 70},
          {"L1C.", 739, 105}, {"L4N0", 0, 141}, {"L2N0", 0, 282},  {"L1N0", 0, 564},
          {"L4C..", 214, 30},  // q 94 + 47 + 23 = 164 units: tone 143, silence 20
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    const ParsedMusic parsed = ParseMusicString(c.music, Tempo255());
    std::vector<NoteEntry> expected;
    if (c.tone_ticks > 0) expected.push_back({523, c.tone_ticks});
    expected.push_back({0, c.silence_ticks});
    EXPECT_EQ(parsed.entries, expected);
  }
}

TEST(MusicString, PitchesFollowTheOctave6TableHalvedAndRoundedHalfUp) {
  struct Case {
    const char* music;
    std::uint32_t frequency_hz;
  };
  // Rounding happens once, after all the halvings: O3C is 4186 / 8 = 523.25, so 523, while
  // rounding at each octave would go 2093, 1047, 524. A sharp on B runs on into the next octave,
  // so O6B# is twice O6C.
  const Case cases[] = {
      {"O2A", 440},   {"O6B", 7902},  {"O3C", 523},  {"O6C", 4186},  {"O0C", 65},   {"O0A", 110},
      {"O4F#", 1480}, {"O5C#", 2218}, {"O1D#", 156}, {"O6B#", 8372}, {"O3E#", 699}, {"o3c", 523},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    const ParsedMusic parsed = ParseMusicString(c.music, {});
    ASSERT_FALSE(parsed.entries.empty());
    EXPECT_EQ(parsed.entries.front().frequency_hz, c.frequency_hz);
  }
}

// A < or > at the end of the range is ignored without an error, whereas O with a number out of
// range is rejected.
TEST(MusicString, OctaveMovesStopAtTheBounds) {
  PlayerState state;
  state.octave = 1;
  EXPECT_EQ(ParseMusicString("<<<", state).state.octave, 0);
  state.octave = 5;
  EXPECT_EQ(ParseMusicString(">>>", state).state.octave, 6);
  EXPECT_EQ(ParseMusicString("O0<", state).state.octave, 0);
  EXPECT_EQ(ParseMusicString("O6>", state).state.octave, 6);
  EXPECT_EQ(ParseMusicString("O3>A", state).entries.front().frequency_hz, 1760u);
}

TEST(MusicString, LettersInEitherCaseMeanTheSame) {
  const PlayerState start;
  const ParsedMusic upper = ParseMusicString("T255O3L2MBC#.N0", start);
  const ParsedMusic lower = ParseMusicString("t255o3l2mbc#.n0", start);
  EXPECT_EQ(upper.entries, lower.entries);
  EXPECT_EQ(upper.state, lower.state);
  EXPECT_EQ(ParseMusicString("o3", start).state, ParseMusicString("O3", start).state);
}

// Settings reach the next string only through the returned state, which the caller has to pass on.
// Here > raises the octave 3 set by the first string to 4, and L2 is timed at its tempo of 255.
TEST(MusicString, StateCarriesThroughAndSetupQueuesNothing) {
  const ParsedMusic setup = ParseMusicString("T255O3MB", {});
  EXPECT_TRUE(setup.entries.empty());
  EXPECT_EQ(setup.state.tempo, 255);
  EXPECT_EQ(setup.state.octave, 3);
  EXPECT_EQ(setup.state.default_length, 4);
  EXPECT_EQ(setup.state.mode, PlayMode::kBackground);

  const ParsedMusic next = ParseMusicString("L2>C", setup.state);
  EXPECT_EQ(next.state.default_length, 2);
  EXPECT_EQ(next.state.octave, 4);
  EXPECT_EQ(next.entries.front(), (NoteEntry{1047, 246}));
  EXPECT_EQ(ParseMusicString("MF", next.state).state.mode, PlayMode::kForeground);
}

TEST(MusicString, TheStartStateGivesQuartersAtTempo120) {
  // q = 96000 / 480 = 200 units: tone 175 units, silence 25.
  const ParsedMusic parsed = ParseMusicString("A", {});
  EXPECT_EQ(parsed.entries, (std::vector<NoteEntry>{{1760, 262}, {0, 37}}));
}

// The shortest note accepted, L64 at T255, has q = 5 units and so a tone of
// 4: a tone's one-unit minimum never acts. What the ends of the range do show
// is that every share is rounded down on its own: a dot's share of an odd q,
// the tone's seven eighths and the silence's eighth, which is not queued at 0.
TEST(MusicString, ShortestAndLongestNotesRoundEveryShareDown) {
  struct Case {
    const char* music;
    PlayerState state;
    std::vector<NoteEntry> entries;
  };
  // 96000 / (255 * 64) = 5.88 is cut to 5 units. An eighth of that is 0, so L64C has no silence
  // entry; with two dots the note reaches 8 units, enough for one unit of silence, which lasts 1
  // tick.
  const Case cases[] = {
      {"L64C", Tempo255(), {{523, 6}}},             // q 5: tone 4 units, silence 0
      {"L64C.", Tempo255(), {{523, 9}}},            // 5 + 2 = 7 units: tone 6, silence 0
      {"L64C..", Tempo255(), {{523, 10}, {0, 1}}},  // 5 + 2 + 1 = 8 units: tone 7, silence 1
      {"L64N0", Tempo255(), {{0, 7}}},              // 5 units
      {"L64N0..", Tempo255(), {{0, 12}}},           // 8 units
      {"T32L1C", {}, {{1047, 3937}, {0, 562}}},     // q 3000: tone 2625, silence 375
      {"T32L1C..", {}, {{1047, 6889}, {0, 984}}},   // 5250 units: tone 4593, silence 656
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    EXPECT_EQ(ParseMusicString(c.music, c.state).entries, c.entries);
  }
  // Each entry's ticks rounded down: a tick short of the 4500 that 3000 units last.
  EXPECT_EQ(TotalTicks(ParseMusicString("T32L1C", {}).entries), 3000 + 1500 - 1);
}

TEST(MusicString, SpacesBetweenCommandsAreIgnored) {
  // Spaces also fall inside commands: between a letter and its number, a note and its # or dot,
  // and M and its mode letter.
  const ParsedMusic spaced = ParseMusicString(" T 255 O3 L2 C # . N 0 M B ", {});
  const ParsedMusic packed = ParseMusicString("T255O3L2C#.N0MB", {});
  EXPECT_EQ(spaced.entries, packed.entries);
  EXPECT_EQ(spaced.state, packed.state);
}

TEST(MusicString, MalformedStringsAreRejectedWithThePositionAndNothingChanges) {
  struct Case {
    std::string music;
    std::size_t position;
  };
  // A missing or out-of-range number is reported at its command letter, so CT gives 1 and T31
  // gives 0. A character that does not fit is reported at its own place: the third dot of C... is
  // at 3. The explicit length in the last row keeps the NUL and the D after it, which a plain C
  // string would lose.
  const Case cases[] = {
      {"CDX", 2},
      {"T31", 0},
      {"T256", 0},
      {"CT", 1},
      {"O7", 0},
      {"L0", 0},
      {"L65", 0},
      {"N1", 0},
      {"N", 0},
      {"C...", 3},
      {".C", 0},
      {"T120.", 4},
      {"MX", 1},
      {"M", 0},
      {"MN", 1},
      {"C-", 1},
      {"C+", 1},
      {"C8", 1},
      {"P4", 0},
      {"C\tD", 1},
      {"T99999999999", 0},
      {"O-1", 0},
      {std::string("C\0D", 3), 1},
  };
  PlayerState start;
  start.octave = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    try {
      ParseMusicString(c.music, start);
      ADD_FAILURE() << "accepted";
    } catch (const MusicStringError& error) {
      EXPECT_STREQ(error.what(), "Illegal function call");
      EXPECT_EQ(error.position(), c.position);
    }
  }
}

}  // namespace
}  // namespace dawn
