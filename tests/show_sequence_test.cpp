/*
 * Checks the show's cue list from several sides: its make-up and musical order, the moment each
 * scene is reached under simulated time, and the screen it leaves after each cue. Some tests run
 * the cues against a recording music service, which keeps the screen as it stood at each call,
 * while others run them on the simulated player to get ticks. Expected screens are painted
 * directly from the scene sheets, so the drawing code is compared with its data and not with
 * itself. Cues and pauses are numbered from 1 in traces and helpers but indexed from 0 in the
 * containers.
 */
#include "app/show_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/simulated_show.h"
#include "music/mml.h"
#include "scenes/show_scenes.h"
#include "testing/expected_screen.h"
#include "testing/recording_music_services.h"
#include "tune/tune.h"

namespace dawn {
namespace {

using testing::ExpectedScreen;
using testing::RecordingMusicServices;
using CallKind = RecordingMusicServices::CallKind;

// Pairs a tune string with a printable name. The pointer serves as identity: cues are matched to
// entries by address, never by comparing text.
struct NamedMusic {
  const std::string_view* music;
  const char* name;
};

// The order matters: the setup string is at index 0 and phrase n at index n, and the play counts
// and first-play order are checked by that index.
const NamedMusic kMusic[] = {
    {&TuneSetup, "TuneSetup"}, {&Phrase1, "Phrase1"},   {&Phrase2, "Phrase2"},
    {&Phrase3, "Phrase3"},     {&Phrase4, "Phrase4"},   {&Phrase5, "Phrase5"},
    {&Phrase6, "Phrase6"},     {&Phrase7, "Phrase7"},   {&Phrase8, "Phrase8"},
    {&Phrase9, "Phrase9"},     {&Phrase10, "Phrase10"}, {&Phrase11, "Phrase11"},
    {&Phrase12, "Phrase12"},
};

// Turns a cue into text for failure traces. The visitor has one overload for each cue type, and
// std::visit will not compile if a new alternative is added to Cue without one here. A locate cue
// with no cursor value prints "-", and its start and stop appear only when set.
std::string Describe(const Cue& cue) {
  struct Describing {
    std::string operator()(const LocateCue& locate) const {
      std::string text = "Locate cursor " + (locate.cursor ? std::to_string(*locate.cursor) : "-");
      if (locate.cursor_start) text += " start " + std::to_string(*locate.cursor_start);
      if (locate.cursor_stop) text += " stop " + std::to_string(*locate.cursor_stop);
      return text;
    }
    std::string operator()(const ClearScreenCue&) const { return "ClearScreen"; }
    std::string operator()(const DrawSceneCue& draw) const {
      return "DrawScene " + draw.scene().name();
    }
    std::string operator()(const PlayMusicCue& play) const {
      for (const auto& entry : kMusic) {
        if (entry.music == play.music) return std::string("PlayMusic ") + entry.name;
      }
      return "PlayMusic ?";
    }
    std::string operator()(const SleepSecondsCue& sleep) const {
      return "SleepSeconds " + std::to_string(sleep.seconds);
    }
    std::string operator()(const SetColorCue& color) const {
      return "SetColor " + std::to_string(color.foreground) + "," +
             std::to_string(color.background);
    }
    std::string operator()(const EndProgramCue&) const { return "EndProgram"; }
  };
  return std::visit(Describing{}, cue);
}

// What the cue list must be, from what it does rather than from its rows:
// the kinds of cue and how often each string is played; the strings in an
// order that makes every play of a phrase sound alike, since the player's
// settings carry from one string to the next; the ten scenes once each in
// turn; and, under simulated time, each scene reached at its point of the tune.
TEST(ShowSequence, PlaysTheTuneInAnOrderThatHoldsAndReachesEachSceneAtItsPointOfTheTune) {
  std::size_t locates = 0, clears = 0, colors = 0, ends = 0;
  std::vector<const std::string_view*> played;
  std::vector<std::string> drawn;
  std::vector<std::int32_t> sleeps;
  for (const Cue& cue : ShowSequence) {
    if (std::holds_alternative<LocateCue>(cue)) ++locates;
    if (std::holds_alternative<ClearScreenCue>(cue)) ++clears;
    if (std::holds_alternative<SetColorCue>(cue)) ++colors;
    if (std::holds_alternative<EndProgramCue>(cue)) ++ends;
    if (const auto* play = std::get_if<PlayMusicCue>(&cue)) played.push_back(play->music);
    if (const auto* draw = std::get_if<DrawSceneCue>(&cue)) drawn.push_back(draw->scene().name());
    if (const auto* sleep = std::get_if<SleepSecondsCue>(&cue)) sleeps.push_back(sleep->seconds);
  }
  EXPECT_EQ(locates, 2u);
  EXPECT_EQ(clears, 1u);
  EXPECT_EQ(colors, 1u);
  EXPECT_EQ(ends, 1u);
  EXPECT_TRUE(std::holds_alternative<EndProgramCue>(ShowSequence.back()));
  EXPECT_EQ(sleeps, std::vector<std::int32_t>{3});
  // The total agrees with the counts checked below: 1 setup + 4 plays of Phrase1 + 8 phrases twice
  // + 3 phrases once = 24.
  EXPECT_EQ(played.size(), 24u);

  // Phrase1 four times, Phrase2 to Phrase9 twice, the others once; each
  // first played in the order of its number.
  std::vector<const std::string_view*> first_plays;
  for (const std::string_view* music : played) {
    // Only a string not seen before is added, so the list keeps the order of first appearance. Its
    // size is asserted next because the loop after it indexes by position in kMusic.
    if (std::find(first_plays.begin(), first_plays.end(), music) == first_plays.end()) {
      first_plays.push_back(music);
    }
  }
  ASSERT_EQ(first_plays.size(), std::size(kMusic));
  for (std::size_t i = 0; i < std::size(kMusic); ++i) {
    SCOPED_TRACE(kMusic[i].name);
    EXPECT_EQ(first_plays[i], kMusic[i].music) << "first played out of turn";
    const auto plays = std::count(played.begin(), played.end(), kMusic[i].music);
    EXPECT_EQ(plays, i == 1 ? 4 : i >= 2 && i <= 9 ? 2 : 1);
  }

  // Read in cue order, each string from the state the one before left.
  PlayerState state;
  std::vector<std::vector<NoteEntry>> first_reading(std::size(kMusic));
  std::size_t entries = 0;
  std::int64_t ticks = 0;
  for (std::size_t i = 0; i < played.size(); ++i) {
    const ParsedMusic music = ParseMusicString(*played[i], state);
    // The state left by this string is the starting state of the next. Parsing each string from a
    // fresh state would miss a phrase that changes because of what was played before it.
    state = music.state;
    entries += music.entries.size();
    for (const NoteEntry& entry : music.entries) ticks += entry.duration_ticks;
    const auto k = static_cast<std::size_t>(
        std::find_if(std::begin(kMusic), std::end(kMusic),
                     [&](const NamedMusic& m) { return m.music == played[i]; }) -
        std::begin(kMusic));
    // A string that is not in kMusic gives k equal to the table's size, which would index past the
    // end of first_reading.
    ASSERT_LT(k, std::size(kMusic));
    // An empty slot means this string has given no entries yet. The first play fills it and is
    // compared with itself; later plays are compared with that first reading. A string that queues
    // nothing leaves its slot empty, which does no harm.
    if (first_reading[k].empty()) first_reading[k] = music.entries;
    SCOPED_TRACE(::testing::Message() << "music cue " << i + 1 << ", " << kMusic[k].name);
    EXPECT_EQ(music.entries, first_reading[k]) << "sounds unlike its first play";
  }
  EXPECT_EQ(entries, 273u);
  EXPECT_EQ(ticks, 37'107);

  std::vector<std::string> scenes{"OpeningScene"};
  for (int frame = 1; frame <= 8; ++frame) scenes.push_back("SunriseFrame" + std::to_string(frame));
  scenes.emplace_back("FinaleScene");
  EXPECT_EQ(drawn, scenes);

  // When each scene cue is reached, in seconds from the start of the music.
  TextScreen screen;
  SimulatedShow services;
  std::vector<std::int64_t> reached;
  std::size_t music_before_opening = 0;
  for (const Cue& cue : ShowSequence) {
    if (std::holds_alternative<DrawSceneCue>(cue)) {
      if (reached.empty()) music_before_opening = services.timeline().request_return_ticks.size();
      // The time is taken before the cue runs. The finale sleeps several times while it is being
      // drawn, so a time taken afterwards would include those pauses.
      reached.push_back(services.now_ticks());
    }
    RunCue(cue, screen, services);
  }
  EXPECT_EQ(music_before_opening, 0u) << "the opening is drawn before any music";
  const MusicTimeline timeline = services.timeline();
  ASSERT_FALSE(timeline.entry_starts.empty());
  // Times are measured from the first sounding entry and not from tick 0 of the clock.
  const std::int64_t music_start = timeline.entry_starts.front().tick;
  const double kReachedSeconds[] = {4.5, 7.9, 13.9, 25.0, 29.2, 35.3, 39.2, 48.3};
  ASSERT_EQ(reached.size(), scenes.size());
  // Covers the eight sunrise frames only: index i + 1 skips the opening, and the finale, last in
  // reached, is checked below against the pause.
  for (std::size_t i = 0; i < std::size(kReachedSeconds); ++i) {
    SCOPED_TRACE(scenes[i + 1]);
    EXPECT_NEAR(TicksToSeconds(reached[i + 1] - music_start), kReachedSeconds[i], 0.05);
  }
  // The finale once the last string has been queued and the three seconds
  // after it (55 ticks of the 18.2 Hz clock, from its next tick) are over.
  const double pause_begins = TicksToSeconds(timeline.request_return_ticks.back() - music_start);
  EXPECT_NEAR(pause_begins, 53.8, 0.05);
  const double pause = TicksToSeconds(reached.back() - music_start) - pause_begins;
  const double kSystemTickSeconds = Seconds(SystemTicks(1)).count();
  // The pause starts counting at the next system tick, so the wait for that tick adds between
  // nothing and one whole tick to the 55: about 3.02 to 3.08 seconds.
  EXPECT_GE(pause, 55 * kSystemTickSeconds);
  EXPECT_LE(pause, 56 * kSystemTickSeconds);
}

// What main reports before anything is shown: the first fault among the
// scenes a cue list draws. The show's own scenes build.
const Scene& BrokenScene() { throw SceneDataError("scene BrokenScene: row 3 missing"); }
// A second faulty scene, placed after the first in the test's list, so that reporting the last
// fault instead of the first would be noticed.
const Scene& OtherBrokenScene() { throw SceneDataError("scene OtherBrokenScene: row 1 missing"); }

TEST(BuildScenes, ReportsTheFirstSceneThatDoesNotBuild) {
  // The list starts with a cue that draws nothing and a scene that builds, so the search has to
  // pass over both before it meets a fault. The fault comes back as the exception's text; a list
  // without faults gives nullopt.
  const Cue broken[] = {ClearScreenCue{}, DrawSceneCue{&OpeningScene}, DrawSceneCue{&BrokenScene},
                        DrawSceneCue{&OtherBrokenScene}};
  EXPECT_EQ(BuildScenes(broken), "scene BrokenScene: row 3 missing");
  EXPECT_EQ(BuildScenes(), std::nullopt);
}

// Finds the sheet behind a scene by comparing addresses, which relies on each scene function
// returning the same object on every call. A scene outside kShowScenes throws with its name, so a
// test cannot go on with the wrong sheet.
const SceneSheet& SheetOf(const Scene& scene) {
  for (const ShowScene& entry : kShowScenes) {
    if (&entry.scene() == &scene) return entry.sheet();
  }
  throw std::invalid_argument(scene.name());
}

// The whole show on the text screen model with the recording stand-in,
// keeping the screen as each cue left it.
class ShowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Cue& cue : ShowSequence) {
      RunCue(cue, screen_, services_);
      // A copy is kept after every cue, so after_cue_[i] is the screen once ShowSequence[i] has
      // run.
      after_cue_.push_back(screen_);
    }
  }

  // The screen once the scenes of cues 3 to last_cue have been painted, read
  // straight from their sheets.
  static ExpectedScreen PaintedThrough(std::size_t last_cue) {
    // last_cue counts from 1 and is included: 3 reads ShowSequence[0] to [2]. It must not exceed
    // the list's length. Later scenes paint over earlier ones, and cells a scene does not paint
    // keep what was there.
    ExpectedScreen expected;
    for (std::size_t i = 0; i < last_cue; ++i) {
      if (const auto* draw = std::get_if<DrawSceneCue>(&ShowSequence[i])) {
        expected.PaintRows(SheetOf(draw->scene()));
      }
    }
    return expected;
  }

  // Picks out the finale's pauses, in order, by their length; the three-second pause before the
  // finale is left out. Each returned call carries the screen as it was when that pause began.
  std::vector<RecordingMusicServices::Call> PausesOfOneSecond() const {
    std::vector<RecordingMusicServices::Call> pauses;
    for (const auto& call : services_.calls()) {
      if (call.kind == CallKind::kSleepSeconds && call.seconds == 1) pauses.push_back(call);
    }
    return pauses;
  }

  TextScreen screen_;
  // Built from screen_, so it must stay declared after it: members are initialised in order of
  // declaration.
  RecordingMusicServices services_{screen_};
  std::vector<TextScreen> after_cue_;
};

TEST_F(ShowRun, ScreenAfterEachCueHoldsTheScenesRowsOverWhatEarlierScenesLeft) {
  for (std::size_t i = 0; i < ShowSequence.size(); ++i) {
    SCOPED_TRACE(::testing::Message()
                 << "after cue " << i + 1 << ": " << Describe(ShowSequence[i]));
    const TextScreen& screen = after_cue_[i];
    EXPECT_TRUE(PaintedThrough(i + 1).Matches(screen));
    if (const auto* draw = std::get_if<DrawSceneCue>(&ShowSequence[i])) {
      EXPECT_EQ(screen.cursor_row(), draw->scene().rows().last);
      // After the last column is written the cursor stays one past the 80-column edge and has not
      // yet moved to the next row.
      EXPECT_EQ(screen.cursor_column(), 81);
    }
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      // Row 25 must stay blank, a space in light grey on black, after every cue and not just at
      // the end.
      ASSERT_EQ(screen.At(25, column), (Cell{0x20, 0x07})) << "row 25, column " << column;
    }
  }
}

TEST_F(ShowRun, OpeningSceneIsCompleteBeforeAnythingReachesTheMusicPlayer) {
  ASSERT_FALSE(services_.calls().empty());
  const auto& first = services_.calls().front();
  EXPECT_EQ(first.kind, CallKind::kPlayMusic);
  // Compares the data pointers, so the call must have received the tune string itself and not an
  // equal text from elsewhere.
  EXPECT_EQ(first.music.data(), TuneSetup.data());
  EXPECT_TRUE(PaintedThrough(3).Matches(first.screen));
}

// Each cue runs once, in turn: the music cues' strings reach the player in
// the cues' order, then the pause, the finale's five pauses and the end.
TEST_F(ShowRun, ServicesAreCalledInCueOrderWithTheCursorHiddenUntilTheEnd) {
  // music is null for calls that carry no string, which is how the loop below knows to skip the
  // string checks; seconds is 0 for calls that are not sleeps.
  struct ExpectedCall {
    CallKind kind;
    const std::string_view* music;
    std::int32_t seconds;
  };
  std::vector<ExpectedCall> expected;
  for (const Cue& cue : ShowSequence) {
    if (const auto* play = std::get_if<PlayMusicCue>(&cue)) {
      expected.push_back({CallKind::kPlayMusic, play->music, 0});
    }
  }
  ASSERT_FALSE(expected.empty());
  expected.push_back({CallKind::kSleepSeconds, nullptr, 3});
  for (int pause = 0; pause < 5; ++pause) expected.push_back({CallKind::kSleepSeconds, nullptr, 1});
  expected.push_back({CallKind::kEndProgram, nullptr, 0});

  const auto& calls = services_.calls();
  // Must be an assertion that stops the test: the loop indexes expected by the position in calls.
  ASSERT_EQ(calls.size(), expected.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "call " << i + 1);
    EXPECT_EQ(calls[i].kind, expected[i].kind);
    EXPECT_EQ(calls[i].seconds, expected[i].seconds);
    if (expected[i].music) {
      EXPECT_EQ(calls[i].music.data(), expected[i].music->data());
      EXPECT_EQ(calls[i].music.size(), expected[i].music->size());
    }
    // Demands both halves at once: the cursor is hidden at every music and sleep call, and visible
    // at the call that ends the program.
    EXPECT_EQ(calls[i].screen.cursor_visible(), expected[i].kind == CallKind::kEndProgram);
  }
}

TEST_F(ShowRun, ThreeSecondPauseShowsTheSunriseFramesFinalPicture) {
  const auto& calls = services_.calls();
  const auto pause = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
    return call.kind == CallKind::kSleepSeconds && call.seconds == 3;
  });
  ASSERT_NE(pause, calls.end());
  // Cue 34 comes after the last sunrise frame and before the finale, so this is the picture the
  // finale is later drawn over.
  EXPECT_TRUE(PaintedThrough(34).Matches(pause->screen));
}

TEST_F(ShowRun, FinalePausesShowTheFinaleUpToEachPauseCellOverTheSunriseFrames) {
  // The last finale cell already drawn when each pause begins, as row and column, both counted
  // from 1.
  const CursorPosition pause_cells[] = {{2, 59}, {7, 79}, {12, 22}, {17, 8}, {17, 75}};
  const auto pauses = PausesOfOneSecond();
  ASSERT_EQ(pauses.size(), std::size(pause_cells));
  const SceneSheet& finale = SheetOf(FinaleScene());
  for (std::size_t k = 0; k < pauses.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "pause " << k + 1);
    ExpectedScreen expected = PaintedThrough(34);
    const CursorPosition last = pause_cells[k];
    for (int row = 1; row <= last.row; ++row) {
      // Rows above the pause cell are painted in full, and the pause's own row only up to its
      // column. For {2, 59} that is all 80 columns of row 1 and columns 1 to 59 of row 2, which
      // leaves the cursor at column 60.
      const int last_column = row == last.row ? last.column : TextScreen::kColumns;
      for (int column = 1; column <= last_column; ++column) {
        expected.Paint(finale.At(row, column), row, column);
      }
    }
    EXPECT_TRUE(expected.Matches(pauses[k].screen));
    EXPECT_EQ(pauses[k].screen.cursor_row(), last.row);
    EXPECT_EQ(pauses[k].screen.cursor_column(), last.column + 1);
  }
}

TEST_F(ShowRun, Row17DuringTheFourthFinalePauseMixesTheFinaleAndSunriseFrame8) {
  // Columns 1-8 from the finale, 9-80 from SunriseFrame8.
  const std::string_view picture[] = {
      "17|║ │ █ █ ▄ █ █║     │ █ █ ║                                  ╔╝█ █ █ █ ▄ █ █└┐  ║|"};
  const std::string_view colours[] = {
      "17|bbbbebebeb8b8bbbbbbbb8b8bbbbbeeeeeeeeeeeeeeeeeeeeeeeebbbbbbbbb8b8b8b8beb8b8bbbbb|"};
  const SceneSheet row17 = SceneSheet({17, 17}).Rows(picture, colours);
  const auto pauses = PausesOfOneSecond();
  ASSERT_EQ(pauses.size(), 5u);
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    SCOPED_TRACE(::testing::Message() << "column " << column);
    const SceneCell& want = row17.At(17, column);
    // Index 3 is the fourth pause, whose last drawn cell is row 17, column 8. Comparing the
    // written-out row checks the mixture independently of the sheets that the test above paints
    // from.
    EXPECT_EQ(pauses[3].screen.At(17, column),
              (Cell{want.glyph, ExpectedScreen::AttributeOf(want)}));
  }
}

TEST(ShowSequence, EndsLightGreyOnBlackWithTheUnderlineCursorShownBelowTheFinale) {
  TextScreen screen;
  RecordingMusicServices services(screen);

  RunShowSequence(screen, services);

  ExpectedScreen finale;
  finale.PaintRows(SheetOf(FinaleScene()));
  EXPECT_TRUE(finale.Matches(screen));
  // Attribute 0x88 has its top bit set, the blink bit of a text-mode attribute, so this cell
  // blinks, while the loop below requires that nothing in row 2 does.
  EXPECT_EQ(screen.At(3, 65), (Cell{0x0F, 0x88}));
  EXPECT_EQ(screen.At(20, 80), (Cell{0xB6, 0x0B}));
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    EXPECT_FALSE(Blinks(screen.At(2, column).attribute)) << "row 2, column " << column;
  }
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_start(), 6);
  EXPECT_EQ(screen.cursor_stop(), 7);
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 81);
  // The model's own cursor still stands past the edge at row 24, column 81; the position to
  // display is that one wrapped to the start of the next row, 25, 1.
  EXPECT_EQ(screen.DisplayedCursor(), (CursorPosition{25, 1}));
  ASSERT_FALSE(services.calls().empty());
  EXPECT_EQ(services.calls().back().kind, CallKind::kEndProgram);
}

TEST(ShowSequence, RunsToItsEndOnTheMusicPlayerUnderSimulatedTime) {
  TextScreen screen;
  SimulatedShow services;

  RunShowSequence(screen, services);

  const MusicTimeline timeline = services.timeline();
  EXPECT_EQ(timeline.request_return_ticks.size(), 24u);
  // The three-second pause and the finale's five of one second make six. The first must end after
  // the last music request has returned, since it follows all the music.
  ASSERT_EQ(timeline.pause_end_ticks.size(), 6u);
  EXPECT_GT(timeline.pause_end_ticks.front(), timeline.request_return_ticks.back());
  // Ending the program adds no time of its own: the show's end is the tick at which the last pause
  // runs out.
  EXPECT_EQ(timeline.end_tick, timeline.pause_end_ticks.back());
  ExpectedScreen finale;
  finale.PaintRows(SheetOf(FinaleScene()));
  EXPECT_TRUE(finale.Matches(screen));
}

}  // namespace
}  // namespace dawn
