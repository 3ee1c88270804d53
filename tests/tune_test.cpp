/*
 * Checks the tune's music strings against tables of expected figures, at three levels.
 * SplitCommands looks at the letters alone, ReadShow runs the strings through ParseMusicString in
 * show order, and the last test plays them through SimulatedShow to see when each request returns.
 * Octave, default length, tempo and mode carry over from one string to the next, so a phrase has
 * meaning only at its place in kShowOrder. SoundsOf, ValueOf and Measure turn queue entries back
 * into notes, rests and beats for comparison with the tables.
 */
#include "tune/tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/simulated_show.h"
#include "music/mml.h"
#include "music/time_units.h"
#include "testing/music_print.h"

namespace dawn {
namespace {

// ---------------------------------------------------------------------------
// The tune's tables.

// How often a kind of command occurs besides note letters and sharps.
enum class Count : std::uint8_t { kNone, kOne, kSeveral };

// Where an explicit octave command stands in the phrase: nowhere, as its last command, or as its
// first.
enum class OctaveSet : std::uint8_t { kNone, kClosing, kOpening };

// Expected figures for one play of a phrase, except `plays`, which counts its requests in the
// whole show. A note takes two queue entries and a rest one, so entries = 2 * notes + rests;
// Phrase2 has 2 * 4 + 1 = 9. Ticks add up the same way: Phrase1 is a dotted half, a half and three
// quarters, 421 + 280 + 3 * 139 = 1118.
struct PhraseFigures {
  std::string_view name;
  std::string_view text;
  int plays = 0;
  int notes = 0;
  int rests = 0;
  int entries = 0;
  int beats = 0;
  std::int64_t ticks = 0;
  double seconds = 0;
  // The octave in force before the phrase's first command, which the preceding request left
  // behind. Changing the show order can therefore change this figure without any change to the
  // phrase.
  int octave_in = 0;
  int octave_out = 0;
  int length_out = 0;
  Count length_changes = Count::kNone;
  Count octave_moves = Count::kNone;
  int dots = 0;
  OctaveSet octave_set = OctaveSet::kNone;
};

using enum Count;

// clang-format off
const std::array<PhraseFigures, 12> kPhrases = {{
  // name, text, plays, notes, rests, queue entries, beats, ticks, seconds,
  // octave on entry, octave left, default length left, length changes,
  // octave moves, dots, octave set
  {"Phrase1",  Phrase1,  4,  5, 0, 10,  8, 1118, 1.92, 3, 4, 2, kSeveral, kSeveral, 1, OctaveSet::kNone},
  {"Phrase2",  Phrase2,  2,  4, 1,  9,  9, 1261, 2.16, 4, 3, 2, kSeveral, kOne,     0, OctaveSet::kNone},
  {"Phrase3",  Phrase3,  2,  5, 0, 10, 14, 1964, 3.37, 3, 3, 1, kOne,     kNone,    1, OctaveSet::kNone},
  {"Phrase4",  Phrase4,  2,  4, 1,  9, 10, 1402, 2.41, 4, 3, 2, kSeveral, kOne,     1, OctaveSet::kNone},
  {"Phrase5",  Phrase5,  2,  5, 1, 11, 17, 2389, 4.10, 3, 3, 1, kSeveral, kSeveral, 0, OctaveSet::kNone},
  {"Phrase6",  Phrase6,  2,  5, 0, 10, 10, 1400, 2.40, 3, 3, 2, kSeveral, kSeveral, 1, OctaveSet::kNone},
  {"Phrase7",  Phrase7,  2,  4, 0,  8,  6,  838, 1.44, 3, 4, 2, kSeveral, kSeveral, 1, OctaveSet::kNone},
  {"Phrase8",  Phrase8,  2,  5, 0, 10, 10, 1400, 2.40, 4, 4, 2, kSeveral, kSeveral, 1, OctaveSet::kNone},
  {"Phrase9",  Phrase9,  2,  3, 2,  8,  9, 1263, 2.17, 4, 4, 2, kSeveral, kSeveral, 0, OctaveSet::kNone},
  {"Phrase10", Phrase10, 1, 13, 0, 26, 13, 1807, 3.10, 4, 3, 4, kOne,     kNone,    0, OctaveSet::kClosing},
  {"Phrase11", Phrase11, 1, 13, 0, 26, 13, 1807, 3.10, 4, 4, 4, kOne,     kNone,    0, OctaveSet::kNone},
  {"Phrase12", Phrase12, 1, 15, 1, 31, 37, 5187, 8.90, 4, 3, 1, kSeveral, kSeveral, 3, OctaveSet::kOpening},
}};
// clang-format on

// The note values of the tune at tempo 255 with normal articulation.
struct NoteValue {
  std::string_view name;
  std::int64_t tone_ticks = 0;  // 0 for a rest
  std::int64_t silence_ticks = 0;
  int beats = 0;
};

// Ticks do not follow from beats alone: a quarter note lasts 123 + 16 = 139 ticks but a quarter
// rest 141. ValueOf therefore matches tone and silence exactly, and each pair must stay unique.
const std::array<NoteValue, 8> kNoteValues = {{
    {"quarter note", 123, 16, 1},
    {"half note", 246, 34, 2},
    {"dotted half note", 369, 52, 3},
    {"whole note", 493, 70, 4},
    {"dotted whole note", 739, 105, 6},
    {"quarter rest", 0, 141, 1},
    {"half rest", 0, 282, 2},
    {"whole rest", 0, 564, 4},
}};

// The requests in the show's order; `cue` names the scene cue (or the pause)
// that follows the request, reached `cue_seconds` after the music starts.
struct Request {
  std::string_view name;
  std::string_view cue = {};
  double cue_seconds = 0;
};

// Positions matter as well as order: the queue test relies on TuneSetup at 0, the first Phrase1 at
// 1, the second at 4 and Phrase4 at 5. The number of times a phrase appears must equal `plays` in
// its row of kPhrases.
const std::array<Request, 24> kShowOrder = {{
    {"TuneSetup", {}, 0},
    {"Phrase1", {}, 0},
    {"Phrase2", {}, 0},
    {"Phrase3", {}, 0},
    {"Phrase1", {}, 0},
    {"Phrase4", {}, 0},
    {"Phrase5", "SunriseFrame1", 4.5},
    {"Phrase6", "SunriseFrame2", 7.9},
    {"Phrase7", {}, 0},
    {"Phrase8", {}, 0},
    {"Phrase9", "SunriseFrame3", 13.9},
    {"Phrase10", {}, 0},
    {"Phrase1", {}, 0},
    {"Phrase2", "SunriseFrame4", 25.0},
    {"Phrase3", {}, 0},
    {"Phrase1", {}, 0},
    {"Phrase4", "SunriseFrame5", 29.2},
    {"Phrase5", {}, 0},
    {"Phrase6", "SunriseFrame6", 35.3},
    {"Phrase7", {}, 0},
    {"Phrase8", "SunriseFrame7", 39.2},
    {"Phrase9", {}, 0},
    {"Phrase11", "SunriseFrame8", 48.3},
    {"Phrase12", "the pause after the last music string", 53.8},
}};

// The totals are the rows of kPhrases weighted by their plays. For notes: 4 * 5 for Phrase1, 2 *
// 35 for Phrase2 to Phrase9, then 13 + 13 + 15, which makes 131.
constexpr int kTotalNotes = 131;
constexpr int kTotalRests = 11;
// Two entries for each note and one for each rest: 2 * 131 + 11 = 273.
constexpr std::size_t kTotalEntries = 273;
constexpr int kTotalBeats = 265;
constexpr std::int64_t kTotalTicks = 37'107;
constexpr double kTotalSeconds = 63.69;
// What is still to sound when the Phrase12 request returns: 63.69 s of music less the 53.8 s
// already played is about 9.9 s.
constexpr double kQueuedAtLastReturnSeconds = 9.9;
constexpr double kPhrase4ReturnSeconds = 1.8;
// In seconds; about 29 music ticks, which is shorter than a quarter note's tone.
constexpr double kCueTolerance = 0.05;

// ---------------------------------------------------------------------------
// Reading the strings.

std::string_view TextOf(std::string_view name) {
  if (name == "TuneSetup") return TuneSetup;
  for (const PhraseFigures& phrase : kPhrases) {
    if (phrase.name == name) return phrase.text;
  }
  // An unknown name fails the test but does not stop it; the empty text returned then reads as a
  // string without commands.
  ADD_FAILURE() << "no music string " << name;
  return {};
}

// The commands as written, told apart by the letters alone.
enum class Kind : std::uint8_t { kNote, kRest, kLength, kOctaveMove, kOctaveSet, kOther };

// `number` stays -1 when no digits follow the letter, which keeps a bare L or N apart from one
// written with 0. `text` is a view into the phrase, so it keeps the case as written and must not
// outlive the phrase.
struct Command {
  Kind kind = Kind::kOther;
  std::string_view text;
  bool sharp = false;
  int dots = 0;
  int number = -1;
};

// Splits a string without using the parser, so the test of the command kinds does not depend on
// ParseMusicString. Every pass of the loop consumes at least one character, so it ends even on
// letters it does not know. The lambdas share `pos` and advance it past what they read.
std::vector<Command> SplitCommands(std::string_view text) {
  std::vector<Command> commands;
  std::size_t pos = 0;
  auto digits = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    return start == pos ? -1 : std::stoi(std::string(text.substr(start, pos - start)));
  };
  auto dots = [&] {
    int count = 0;
    while (pos < text.size() && text[pos] == '.') ++count, ++pos;
    return count;
  };
  while (pos < text.size()) {
    const std::size_t start = pos;
    // Letters are folded to upper case for the decision only. The cast to unsigned char is needed
    // because toupper is undefined for negative values other than EOF.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos++])));
    Command command;
    if (letter >= 'A' && letter <= 'G') {
      command.kind = Kind::kNote;
      // The sharp must be taken before the dots, since a dotted sharp is written like F#. with the
      // dot last.
      if (pos < text.size() && text[pos] == '#') command.sharp = true, ++pos;
      command.dots = dots();
    } else if (letter == 'N') {
      command.number = digits();
      command.dots = dots();
      // Only N0 is a rest. N with another number, or with none, becomes kOther, which the command
      // test reports as a failure.
      command.kind = command.number == 0 ? Kind::kRest : Kind::kOther;
    } else if (letter == 'L') {
      command.number = digits();
      command.kind = Kind::kLength;
    } else if (letter == 'O') {
      command.number = digits();
      command.kind = Kind::kOctaveSet;
    } else if (letter == '<' || letter == '>') {
      command.kind = Kind::kOctaveMove;
    } else {
      digits();  // whatever it is, with its number
    }
    command.text = text.substr(start, pos - start);
    commands.push_back(command);
  }
  return commands;
}

Count CountOf(std::size_t n) { return n == 0 ? kNone : n == 1 ? kOne : kSeveral; }

// One sound of a phrase: a note (tone and its silence) or a rest.
struct Sound {
  NoteEntry tone;  // frequency 0 for a rest
  NoteEntry silence;
  friend bool operator==(const Sound&, const Sound&) = default;
};

void PrintTo(const Sound& sound, std::ostream* os) {
  PrintTo(sound.tone, os);
  *os << "+";
  PrintTo(sound.silence, os);
}

// Pairs each tone with the zero-frequency entry right after it; a further zero-frequency entry is
// a rest of its own. A half note and a quarter rest arrive as tone 246, silence 34, silence 141
// and give two sounds, the second with an empty tone. A tone with no silence after it keeps an
// empty silence, which then matches no note in kNoteValues.
std::vector<Sound> SoundsOf(const std::vector<NoteEntry>& entries) {
  std::vector<Sound> sounds;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Sound sound;
    if (entries[i].frequency_hz > 0) {
      sound.tone = entries[i];
      // The pre-increment consumes the silence, so the loop does not count it again as a rest.
      if (i + 1 < entries.size() && entries[i + 1].frequency_hz == 0) sound.silence = entries[++i];
    } else {
      sound.silence = entries[i];
    }
    sounds.push_back(sound);
  }
  return sounds;
}

bool IsNote(const Sound& sound) { return sound.tone.frequency_hz > 0; }

// Looks at durations only, not pitch. A rest matches because its tone part is left at zero ticks,
// as in the rest rows of the table. An empty result means the lengths fit no row.
std::optional<NoteValue> ValueOf(const Sound& sound) {
  for (const NoteValue& value : kNoteValues) {
    if (value.tone_ticks == sound.tone.duration_ticks &&
        value.silence_ticks == sound.silence.duration_ticks) {
      return value;
    }
  }
  return std::nullopt;
}

// One request as the player read it.
struct Play {
  std::string_view name;
  // The state before the request was read; `music.state` holds the one after it.
  PlayerState entered;
  ParsedMusic music;
};

// Reads every request in order and hands the state each one leaves to the next, starting from a
// default PlayerState. TuneSetup is included, as a play without entries, because it sets the
// octave and tempo for all that follows.
std::vector<Play> ReadShow() {
  std::vector<Play> plays;
  PlayerState state;
  for (const Request& request : kShowOrder) {
    Play play{request.name, state, ParseMusicString(TextOf(request.name), state)};
    state = play.music.state;
    plays.push_back(play);
  }
  return plays;
}

// The result points into `plays`, so that vector must outlive it and stay unchanged; do not pass a
// temporary. Plays come back in show order, so front() is the first one.
std::vector<const Play*> PlaysOf(const std::vector<Play>& plays, std::string_view name) {
  std::vector<const Play*> found;
  for (const Play& play : plays) {
    if (play.name == name) found.push_back(&play);
  }
  return found;
}

// What one play of a phrase amounts to.
struct Measured {
  int notes = 0;
  int rests = 0;
  int beats = 0;
  std::int64_t ticks = 0;
};

// Beats come from the table of note values and ticks from the entries themselves, so the two
// figures check each other. A sound of unknown value fails the test and adds no beats, but it is
// still counted as a note or rest and its ticks are included.
Measured Measure(const std::vector<NoteEntry>& entries) {
  Measured measured;
  for (const Sound& sound : SoundsOf(entries)) {
    (IsNote(sound) ? measured.notes : measured.rests) += 1;
    const std::optional<NoteValue> value = ValueOf(sound);
    if (!value) {
      ADD_FAILURE() << "not a note value of the tune: " << ::testing::PrintToString(sound);
      continue;
    }
    measured.beats += value->beats;
  }
  for (const NoteEntry& entry : entries) measured.ticks += entry.duration_ticks;
  return measured;
}

// ---------------------------------------------------------------------------

TEST(Tune, SetupSetsTempoOctaveAndBackgroundModeAndQueuesNothing) {
  EXPECT_EQ(TuneSetup, "T255O3MB");
  const ParsedMusic setup = ParseMusicString(TuneSetup, PlayerState{});
  EXPECT_TRUE(setup.entries.empty());
  // The string sets no length, so the 4 comes from the default PlayerState.
  EXPECT_EQ(setup.state, (PlayerState{255, 3, 4, PlayMode::kBackground}));
}

TEST(Tune, EveryPhraseUsesOnlyItsCommandKinds) {
  for (const PhraseFigures& phrase : kPhrases) {
    SCOPED_TRACE(phrase.name);
    const std::vector<Command> commands = SplitCommands(phrase.text);
    ASSERT_FALSE(commands.empty());
    std::size_t lengths = 0, moves = 0, sharps = 0;
    int dots = 0, rests = 0;
    // These point into `commands`, which is not changed after the split, so the addresses can be
    // compared with its first and last elements.
    std::vector<const Command*> octave_sets;
    for (const Command& command : commands) {
      SCOPED_TRACE(command.text);
      switch (command.kind) {
        case Kind::kNote:
          sharps += command.sharp ? 1 : 0;
          dots += command.dots;
          // The table of note values knows single dots only.
          EXPECT_LE(command.dots, 1);
          break;
        case Kind::kRest:
          ++rests;
          dots += command.dots;
          break;
        case Kind::kLength:
          ++lengths;
          // Whole, half and quarter are the only lengths allowed; a bare L has the number -1 and
          // fails too.
          EXPECT_TRUE(command.number == 1 || command.number == 2 || command.number == 4);
          break;
        case Kind::kOctaveMove:
          ++moves;
          break;
        case Kind::kOctaveSet:
          octave_sets.push_back(&command);
          break;
        case Kind::kOther:
          ADD_FAILURE() << "a command the tune does not use";
          break;
      }
    }
    EXPECT_GT(sharps, 0u);
    EXPECT_EQ(rests, phrase.rests);
    EXPECT_EQ(dots, phrase.dots);
    EXPECT_EQ(CountOf(lengths), phrase.length_changes);
    EXPECT_EQ(CountOf(moves), phrase.octave_moves);
    switch (phrase.octave_set) {
      case OctaveSet::kNone:
        EXPECT_TRUE(octave_sets.empty());
        break;
      case OctaveSet::kClosing:
        ASSERT_EQ(octave_sets.size(), 1u);
        EXPECT_EQ(octave_sets[0], &commands.back());
        // Case counts here: the closing set is written in capitals, the opening one in small
        // letters.
        EXPECT_EQ(octave_sets[0]->text, "O3");
        break;
      case OctaveSet::kOpening:
        ASSERT_EQ(octave_sets.size(), 1u);
        EXPECT_EQ(octave_sets[0], &commands.front());
        EXPECT_EQ(octave_sets[0]->text, "o3");
        break;
    }
  }
  // Phrase3's opening notes take the length that Phrase2 leaves.
  EXPECT_EQ(SplitCommands(Phrase3).front().kind, Kind::kNote);
}

TEST(Tune, EveryPlayOfAPhraseMatchesItsRowAndSoundsTheSame) {
  const std::vector<Play> plays = ReadShow();
  for (const PhraseFigures& phrase : kPhrases) {
    SCOPED_TRACE(phrase.name);
    const std::vector<const Play*> own = PlaysOf(plays, phrase.name);
    ASSERT_EQ(static_cast<int>(own.size()), phrase.plays);
    for (std::size_t i = 0; i < own.size(); ++i) {
      SCOPED_TRACE("play " + std::to_string(i + 1));
      const Play& play = *own[i];
      const Measured measured = Measure(play.music.entries);
      EXPECT_EQ(measured.notes, phrase.notes);
      EXPECT_EQ(measured.rests, phrase.rests);
      EXPECT_EQ(static_cast<int>(play.music.entries.size()), phrase.entries);
      EXPECT_EQ(measured.beats, phrase.beats);
      EXPECT_EQ(measured.ticks, phrase.ticks);
      // Half a unit in the second decimal, since the table gives seconds to two places: 1118 ticks
      // are 1.919 s, listed as 1.92.
      EXPECT_NEAR(TicksToSeconds(measured.ticks), phrase.seconds, 0.005);
      EXPECT_EQ(play.entered.octave, phrase.octave_in);
      EXPECT_EQ(play.music.state.octave, phrase.octave_out);
      EXPECT_EQ(play.music.state.default_length, phrase.length_out);
      EXPECT_EQ(play.music.state.tempo, 255);
      EXPECT_EQ(play.music.state.mode, PlayMode::kBackground);
      // Repeats must sound alike although the length they inherit can differ: the first Phrase1 is
      // entered with default length 4 from TuneSetup, the second with 1 from Phrase3.
      EXPECT_EQ(play.music.entries, own.front()->music.entries);
    }
  }
}

TEST(Tune, PhrasesKeepTheirRelations) {
  const std::vector<Play> plays = ReadShow();
  auto sounds = [&](std::string_view name) {
    return SoundsOf(PlaysOf(plays, name).front()->music.entries);
  };

  // Phrase7 is the end of Phrase1.
  const std::vector<Sound> phrase1 = sounds("Phrase1");
  const std::vector<Sound> phrase7 = sounds("Phrase7");
  // Guards the iterator arithmetic below, which steps back four sounds. What Phrase7 lacks is
  // Phrase1's first half note: 1118 - 838 = 280 ticks.
  ASSERT_GE(phrase1.size(), 4u);
  EXPECT_EQ(phrase7, std::vector<Sound>(phrase1.end() - 4, phrase1.end()));

  // Phrase8 is Phrase6 an octave higher: Phrase6 read where Phrase8 is entered
  // gives Phrase8, and each of its tones is twice as high, give or take the
  // rounding of the pitch table.
  const Play& phrase8 = *PlaysOf(plays, "Phrase8").front();
  // Starting from Phrase8's entry state supplies the higher octave, so the entries can be compared
  // exactly.
  EXPECT_EQ(ParseMusicString(Phrase6, phrase8.entered).entries, phrase8.music.entries);
  EXPECT_EQ(phrase8.entered.octave, PlaysOf(plays, "Phrase6").front()->entered.octave + 1);
  const std::vector<Sound> phrase6 = sounds("Phrase6");
  const std::vector<Sound> higher = sounds("Phrase8");
  ASSERT_EQ(higher.size(), phrase6.size());
  for (std::size_t i = 0; i < phrase6.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(higher[i].tone.duration_ticks, phrase6[i].tone.duration_ticks);
    EXPECT_EQ(higher[i].silence, phrase6[i].silence);
    EXPECT_NEAR(static_cast<double>(higher[i].tone.frequency_hz),
                2.0 * static_cast<double>(phrase6[i].tone.frequency_hz), 1.0);
  }

  // Phrase11 is Phrase10 without its closing octave set.
  EXPECT_EQ(std::string(Phrase10), std::string(Phrase11) + "O3");
  // The octave set queues nothing; it matters to the next request, Phrase1, which has to be
  // entered in octave 3. Phrase11 can do without it because Phrase12 opens with its own.
  EXPECT_EQ(sounds("Phrase11"), sounds("Phrase10"));

  // Phrase12 is Phrase1, Phrase2 and Phrase3 and one more note, the home note D.
  std::vector<Sound> expected = phrase1;
  // Phrase12 is entered in octave 4, yet its opening o3 makes it begin where Phrase1 does.
  for (std::string_view name : {"Phrase2", "Phrase3"}) {
    const std::vector<Sound> more = sounds(name);
    expected.insert(expected.end(), more.begin(), more.end());
  }
  const std::vector<Sound> phrase12 = sounds("Phrase12");
  ASSERT_EQ(phrase12.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<Sound>(phrase12.begin(), phrase12.end() - 1), expected);
  const Play& last = *PlaysOf(plays, "Phrase12").front();
  // Read in the state Phrase12 leaves, so the D falls in its final octave. Only the pitch is
  // compared: the bare D would be a whole note, while the last note fills the remaining 37 - 31 =
  // 6 beats, a dotted whole.
  const ParsedMusic home = ParseMusicString("D", last.music.state);
  ASSERT_FALSE(home.entries.empty());
  EXPECT_TRUE(IsNote(phrase12.back()));
  EXPECT_EQ(phrase12.back().tone.frequency_hz, home.entries.front().frequency_hz);
}

TEST(Tune, EveryToneIsANoteOfDMajor) {
  // The allowed pitches come from the same parser, rounded in the same way, so exact comparison
  // works without a tolerance. Length and tempo in the state have no bearing on them.
  std::vector<std::uint32_t> scale_hz;
  for (int octave = 0; octave <= 6; ++octave) {
    const PlayerState state{255, octave, 4, PlayMode::kBackground};
    for (const NoteEntry& entry : ParseMusicString("C#DEF#GAB", state).entries) {
      if (entry.frequency_hz > 0) scale_hz.push_back(entry.frequency_hz);
    }
  }
  for (const Play& play : ReadShow()) {
    SCOPED_TRACE(play.name);
    for (const NoteEntry& entry : play.music.entries) {
      if (entry.frequency_hz == 0) continue;
      EXPECT_NE(std::find(scale_hz.begin(), scale_hz.end(), entry.frequency_hz), scale_hz.end())
          << entry.frequency_hz << " Hz";
    }
  }
}

TEST(Tune, TotalsOverTheWholeShow) {
  Measured total;
  std::size_t entries = 0;
  for (const Play& play : ReadShow()) {
    const Measured measured = Measure(play.music.entries);
    total.notes += measured.notes;
    total.rests += measured.rests;
    total.beats += measured.beats;
    total.ticks += measured.ticks;
    entries += play.music.entries.size();
  }
  EXPECT_EQ(total.notes, kTotalNotes);
  EXPECT_EQ(total.rests, kTotalRests);
  EXPECT_EQ(entries, kTotalEntries);
  EXPECT_EQ(total.beats, kTotalBeats);
  EXPECT_EQ(total.ticks, kTotalTicks);
  EXPECT_NEAR(TicksToSeconds(total.ticks), kTotalSeconds, 0.005);
}

TEST(Tune, QueueWaitsBringEveryCueAtItsPointOfTheTune) {
  SimulatedShow services;
  for (const Request& request : kShowOrder) {
    services.PlayMusic(TextOf(request.name));
    // TuneSetup returns at once and starts no sound.
    if (&request == &kShowOrder.front()) {
      // Compared by address, so only the first request is tested here; later ones do wait and
      // start sounds.
      EXPECT_EQ(services.now_ticks(), 0);
      EXPECT_TRUE(services.entry_starts().empty());
    }
  }
  // About 9.9 s are left at this point, so a minute is ample. The timeline has to be taken
  // afterwards, or its last entries would be absent.
  services.SleepSeconds(60);  // lets the rest of the tune play out
  const MusicTimeline timeline = services.timeline();

  // Both sizes are asserted because the code below indexes the returns by request and takes the
  // first and last entry.
  ASSERT_EQ(timeline.request_return_ticks.size(), kShowOrder.size());
  ASSERT_EQ(timeline.entry_starts.size(), kTotalEntries);
  // What sounded is what the reader made of the strings, in order.
  std::vector<NoteEntry> read;
  // TuneSetup adds nothing here, so the joined list lines up with what sounded.
  for (const Play& play : ReadShow()) {
    read.insert(read.end(), play.music.entries.begin(), play.music.entries.end());
  }
  std::vector<NoteEntry> sounded;
  for (const EntryStart& start : timeline.entry_starts) sounded.push_back(start.entry);
  EXPECT_EQ(sounded, read);

  // The music starts when the first Phrase1 returns.
  const std::int64_t music_start = timeline.entry_starts.front().tick;
  // Index 1 is the first Phrase1, as TuneSetup takes index 0.
  EXPECT_EQ(music_start, timeline.request_return_ticks[1]);
  auto seconds_after_start = [&](std::size_t request) {
    return TicksToSeconds(timeline.request_return_ticks[request] - music_start);
  };

  // The first four phrases fill the queue and one place more: the fourth
  // returns as the first entry starts to sound.
  EXPECT_EQ(timeline.request_return_ticks[4], music_start);
  // Pins the index used on the next line. The four phrases before this one hold 10 + 9 + 10 + 10 =
  // 39 entries, so Phrase4 has to wait until enough of them have begun to sound.
  EXPECT_EQ(kShowOrder[5].name, "Phrase4");
  EXPECT_NEAR(seconds_after_start(5), kPhrase4ReturnSeconds, kCueTolerance);

  for (std::size_t i = 0; i < kShowOrder.size(); ++i) {
    if (kShowOrder[i].cue.empty()) continue;
    SCOPED_TRACE(kShowOrder[i].cue);
    EXPECT_NEAR(seconds_after_start(i), kShowOrder[i].cue_seconds, kCueTolerance);
  }

  const EntryStart& final_entry = timeline.entry_starts.back();
  const std::int64_t music_end = final_entry.tick + final_entry.entry.duration_ticks;
  // Equal to the bare sum of durations, so the entries follow one another without a gap. A queue
  // that ran empty between requests would make this longer.
  EXPECT_EQ(music_end - music_start, kTotalTicks);
  EXPECT_NEAR(TicksToSeconds(music_end - timeline.request_return_ticks.back()),
              kQueuedAtLastReturnSeconds, kCueTolerance);
}

}  // namespace
}  // namespace dawn
