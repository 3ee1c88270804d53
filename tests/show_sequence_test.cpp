#include "app/show_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "music/simulated_music.h"
#include "scenes/show_scenes.h"
#include "testing/expected_screen.h"
#include "testing/recording_music_services.h"
#include "tune/tune.h"

namespace dawn {
namespace {

using testing::ExpectedScreen;
using testing::RecordingMusicServices;
using CallKind = RecordingMusicServices::CallKind;

// Points at the tune's string_view object instead of copying it, so a cue can be matched by the
// identity of its music and not by its text.
struct NamedMusic {
  const std::string_view* music;
  const char* name;
};

// Only addresses are stored, so building this table does not depend on whether the tune's own
// objects have been initialised yet.
const NamedMusic kMusic[] = {
    {&TuneSetup, "TuneSetup"}, {&Phrase1, "Phrase1"},   {&Phrase2, "Phrase2"},
    {&Phrase3, "Phrase3"},     {&Phrase4, "Phrase4"},   {&Phrase5, "Phrase5"},
    {&Phrase6, "Phrase6"},     {&Phrase7, "Phrase7"},   {&Phrase8, "Phrase8"},
    {&Phrase9, "Phrase9"},     {&Phrase10, "Phrase10"}, {&Phrase11, "Phrase11"},
    {&Phrase12, "Phrase12"},
};

// Gives back the original object, so callers can compare where its characters lie. An unlisted
// name throws, which makes a misspelt name fail the test instead of matching nothing quietly.
const std::string_view& MusicNamed(std::string_view name) {
  for (const auto& entry : kMusic) {
    if (entry.name == name) return *entry.music;
  }
  throw std::invalid_argument(std::string(name));
}

std::string Describe(const Cue& cue) {
  // One overload for each kind of cue, chosen by std::visit. A new kind needs its own overload
  // here before this compiles. Optional cursor arguments stay visible as missing: an absent cursor
  // prints "-", while absent start and stop lines are left out, so cue 1 reads "Locate cursor 0"
  // and cue 39 "Locate cursor 1 start 6 stop 7".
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
        // Compares addresses, so two phrases with equal notes would still be told apart. Music
        // outside the table comes out as "PlayMusic ?", which matches no line of the script.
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

TEST(ShowSequence, HoldsTheFortyCuesInOrderWithTheirArguments) {
  const char* const expected[] = {
      "Locate cursor 0",                 // 1
      "ClearScreen",                     // 2
      "DrawScene OpeningScene",          // 3
      "PlayMusic TuneSetup",             // 4
      "PlayMusic Phrase1",               // 5
      "PlayMusic Phrase2",               // 6
      "PlayMusic Phrase3",               // 7
      "PlayMusic Phrase1",               // 8
      "PlayMusic Phrase4",               // 9
      "PlayMusic Phrase5",               // 10
      "DrawScene SunriseFrame1",         // 11
      "PlayMusic Phrase6",               // 12
      "DrawScene SunriseFrame2",         // 13
      "PlayMusic Phrase7",               // 14
      "PlayMusic Phrase8",               // 15
      "PlayMusic Phrase9",               // 16
      "DrawScene SunriseFrame3",         // 17
      "PlayMusic Phrase10",              // 18
      "PlayMusic Phrase1",               // 19
      "PlayMusic Phrase2",               // 20
      "DrawScene SunriseFrame4",         // 21
      "PlayMusic Phrase3",               // 22
      "PlayMusic Phrase1",               // 23
      "PlayMusic Phrase4",               // 24
      "DrawScene SunriseFrame5",         // 25
      "PlayMusic Phrase5",               // 26
      "PlayMusic Phrase6",               // 27
      "DrawScene SunriseFrame6",         // 28
      "PlayMusic Phrase7",               // 29
      "PlayMusic Phrase8",               // 30
      "DrawScene SunriseFrame7",         // 31
      "PlayMusic Phrase9",               // 32
      "PlayMusic Phrase11",              // 33
      "DrawScene SunriseFrame8",         // 34
      "PlayMusic Phrase12",              // 35
      "SleepSeconds 3",                  // 36
      "DrawScene FinaleScene",           // 37
      "SetColor 7,0",                    // 38
      "Locate cursor 1 start 6 stop 7",  // 39
      "EndProgram",                      // 40
  };
  // Must hold before the loop, which indexes the script by the length of ShowSequence.
  ASSERT_EQ(ShowSequence.size(), std::size(expected));
  for (std::size_t i = 0; i < ShowSequence.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "cue " << i + 1);
    EXPECT_EQ(Describe(ShowSequence[i]), expected[i]);
  }
}

struct SceneAndSheet {
  const Scene& (*scene)();
  const SceneSheet& (*sheet)();
};

// Finds the sheet by the address of the scene. This works because a scene function returns the
// same object at each call; a copy of a scene would find no entry and throw.
const SceneSheet& SheetOf(const Scene& scene) {
  static const SceneAndSheet kScenes[] = {
      {&OpeningScene, &OpeningSceneSheet},   {&SunriseFrame1, &SunriseFrame1Sheet},
      {&SunriseFrame2, &SunriseFrame2Sheet}, {&SunriseFrame3, &SunriseFrame3Sheet},
      {&SunriseFrame4, &SunriseFrame4Sheet}, {&SunriseFrame5, &SunriseFrame5Sheet},
      {&SunriseFrame6, &SunriseFrame6Sheet}, {&SunriseFrame7, &SunriseFrame7Sheet},
      {&SunriseFrame8, &SunriseFrame8Sheet}, {&FinaleScene, &FinaleSceneSheet},
  };
  for (const auto& entry : kScenes) {
    if (&entry.scene() == &scene) return entry.sheet();
  }
  throw std::invalid_argument(scene.name());
}

// The whole show on the text screen model with the recording stand-in,
// keeping the screen as each cue left it.
class ShowRun : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so each one sees a complete run from a fresh
  // screen. The copy taken after a cue lands at the cue's index, so after_cue_[2] is the screen
  // after cue 3.
  void SetUp() override {
    for (const Cue& cue : ShowSequence) {
      RunCue(cue, screen_, services_);
      after_cue_.push_back(screen_);
    }
  }

  // The screen once the scenes of cues 3 to last_cue have been painted, read
  // straight from their sheets.
  static ExpectedScreen PaintedThrough(std::size_t last_cue) {
    ExpectedScreen expected;
    // last_cue is a cue number and is itself included: 3 paints just the opening scene, and 34
    // adds all eight sunrise frames but not the finale of cue 37. Sheets are painted in cue order,
    // so a later one covers the rows it shares with earlier ones.
    for (std::size_t i = 0; i < last_cue; ++i) {
      if (const auto* draw = std::get_if<DrawSceneCue>(&ShowSequence[i])) {
        expected.PaintRows(SheetOf(draw->scene()));
      }
    }
    return expected;
  }

  std::vector<RecordingMusicServices::Call> PausesOfOneSecond() const {
    std::vector<RecordingMusicServices::Call> pauses;
    for (const auto& call : services_.calls()) {
      // No cue asks for one second, the only SleepSeconds cue being the three seconds of cue 36,
      // so these calls come from inside the drawing of the finale.
      if (call.kind == CallKind::kSleepSeconds && call.seconds == 1) pauses.push_back(call);
    }
    return pauses;
  }

  TextScreen screen_;
  // Constructed with screen_, so it has to be declared after it: members are initialised in the
  // order of declaration.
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
      // Column 81 is one past the last: column 80 has been written, but the cursor has not yet
      // moved on to the next row.
      EXPECT_EQ(screen.cursor_column(), 81);
    }
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      // No scene may touch row 25. It stays blank in light grey on black through the whole show,
      // which also shows that nothing scrolled into it.
      ASSERT_EQ(screen.At(25, column), (Cell{0x20, 0x07})) << "row 25, column " << column;
    }
  }
}

TEST_F(ShowRun, OpeningSceneIsCompleteBeforeAnythingReachesTheMusicPlayer) {
  ASSERT_FALSE(services_.calls().empty());
  const auto& first = services_.calls().front();
  EXPECT_EQ(first.kind, CallKind::kPlayMusic);
  // Equal data pointers mean that the player was handed TuneSetup's own characters, not merely a
  // text that reads the same.
  EXPECT_EQ(first.music.data(), TuneSetup.data());
  EXPECT_TRUE(PaintedThrough(3).Matches(first.screen));
}

TEST_F(ShowRun, ServicesAreCalledInCueOrderWithTheCursorHiddenUntilTheEnd) {
  struct ExpectedCall {
    CallKind kind;
    const char* music;
    std::int32_t seconds;
  };
  std::vector<ExpectedCall> expected;
  for (const char* name : {"TuneSetup", "Phrase1", "Phrase2", "Phrase3", "Phrase1",  "Phrase4",
                           "Phrase5",   "Phrase6", "Phrase7", "Phrase8", "Phrase9",  "Phrase10",
                           "Phrase1",   "Phrase2", "Phrase3", "Phrase1", "Phrase4",  "Phrase5",
                           "Phrase6",   "Phrase7", "Phrase8", "Phrase9", "Phrase11", "Phrase12"}) {
    expected.push_back({CallKind::kPlayMusic, name, 0});
  }
  expected.push_back({CallKind::kSleepSeconds, nullptr, 3});
  // These five follow the three-second pause because cue 37 makes them while it draws the finale;
  // they have no cues of their own.
  for (int pause = 0; pause < 5; ++pause) expected.push_back({CallKind::kSleepSeconds, nullptr, 1});
  expected.push_back({CallKind::kEndProgram, nullptr, 0});

  const auto& calls = services_.calls();
  ASSERT_EQ(calls.size(), expected.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "call " << i + 1);
    EXPECT_EQ(calls[i].kind, expected[i].kind);
    EXPECT_EQ(calls[i].seconds, expected[i].seconds);
    if (expected[i].music) {
      const std::string_view& music = MusicNamed(expected[i].music);
      EXPECT_EQ(calls[i].music.data(), music.data());
      EXPECT_EQ(calls[i].music.size(), music.size());
    }
    // Cue 1 hides the cursor and cue 39 shows it again. Cue 39 makes no service call, so the first
    // call to see the cursor is the EndProgram of cue 40.
    EXPECT_EQ(calls[i].screen.cursor_visible(), expected[i].kind == CallKind::kEndProgram);
  }
}

TEST_F(ShowRun, ThreeSecondPauseShowsTheSunriseFramesFinalPicture) {
  const auto& calls = services_.calls();
  const auto pause = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
    return call.kind == CallKind::kSleepSeconds && call.seconds == 3;
  });
  ASSERT_NE(pause, calls.end());
  // Cue 34 draws the last sunrise frame, so at this pause no cell of the finale may be on the
  // screen yet.
  EXPECT_TRUE(PaintedThrough(34).Matches(pause->screen));
}

TEST_F(ShowRun, FinalePausesShowTheFinaleUpToEachPauseCellOverTheSunriseFrames) {
  // Row and column of the last finale cell drawn before each pause, in the order of the pauses.
  const CursorPosition pause_cells[] = {{2, 59}, {7, 79}, {12, 22}, {17, 8}, {17, 75}};
  const auto pauses = PausesOfOneSecond();
  ASSERT_EQ(pauses.size(), std::size(pause_cells));
  const SceneSheet& finale = FinaleSceneSheet();
  for (std::size_t k = 0; k < pauses.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "pause " << k + 1);
    ExpectedScreen expected = PaintedThrough(34);
    const CursorPosition last = pause_cells[k];
    for (int row = 1; row <= last.row; ++row) {
      // The finale appears in reading order, so rows above the pause cell are complete and its own
      // row is filled only up to it. For {2, 59} that is all of row 1 and columns 1 to 59 of row
      // 2; everything after still shows the sunrise frames.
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
  // A sheet of this one row, written out by hand, so the mixed row is checked without relying on
  // the two scene sheets that the test above combines.
  const SceneSheet row17 = SceneSheet({17, 17}).Rows(picture, colours);
  const auto pauses = PausesOfOneSecond();
  // Guards the index 3 below, which is the fourth pause, at row 17, column 8.
  ASSERT_EQ(pauses.size(), 5u);
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    SCOPED_TRACE(::testing::Message() << "column " << column);
    const SceneCell& want = row17.At(17, column);
    EXPECT_EQ(pauses[3].screen.At(17, column),
              (Cell{want.glyph, ExpectedScreen::AttributeOf(want)}));
  }
}

TEST(ShowSequence, EndsLightGreyOnBlackWithTheUnderlineCursorShownBelowTheFinale) {
  TextScreen screen;
  RecordingMusicServices services(screen);

  RunShowSequence(screen, services);

  // Starts from an empty expected screen, without the earlier scenes, so a match also proves that
  // the finale leaves nothing of them visible.
  ExpectedScreen finale;
  finale.PaintRows(FinaleSceneSheet());
  EXPECT_TRUE(finale.Matches(screen));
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
  // The cursor's own position is still row 24, column 81, past the end of the row; displayed, that
  // becomes the first column of row 25, below the picture.
  EXPECT_EQ(screen.DisplayedCursor(), (CursorPosition{25, 1}));
  ASSERT_FALSE(services.calls().empty());
  EXPECT_EQ(services.calls().back().kind, CallKind::kEndProgram);
}

TEST(ShowSequence, RunsToItsEndOnTheMusicPlayerUnderSimulatedTime) {
  TextScreen screen;
  SimulatedMusicServices services;

  RunShowSequence(screen, services);

  const MusicTimeline timeline = services.timeline();
  // One return for each of the 24 PlayMusic cues, and below that six pauses: the three seconds of
  // cue 36 and the five within the finale.
  EXPECT_EQ(timeline.request_return_ticks.size(), 24u);
  ASSERT_EQ(timeline.pause_end_ticks.size(), 6u);
  EXPECT_GT(timeline.pause_end_ticks.front(), timeline.request_return_ticks.back());
  // Nothing after the last pause may take simulated time: the colour and cursor cues and the end
  // all fall on the tick where it finishes.
  EXPECT_EQ(timeline.end_tick, timeline.pause_end_ticks.back());
  ExpectedScreen finale;
  finale.PaintRows(FinaleSceneSheet());
  EXPECT_TRUE(finale.Matches(screen));
}

}  // namespace
}  // namespace dawn
