// The expectations the show's end-to-end cases compare against.
#include "testing/show_model.h"

#include <gtest/gtest.h>

#include <array>

#include "screen/terminal_renderer.h"

namespace dawn::testing {
namespace {

// Passes a screen model through the real renderer and back: the enter-modes sequence goes to a
// fresh terminal first, then the rendered frame, and the snapshot is what the terminal then holds.
// Building both terminal and renderer anew on every call means no earlier picture can show
// through.
ScreenSnapshot Shown(const TextScreen& screen, ColorMode mode) {
  VtermScreen terminal(TextScreen::kRows, TextScreen::kColumns);
  terminal.Write(EnterModesSequence());
  TerminalRenderer renderer({mode, RepeatPolicy::kAll});
  std::string frame;
  renderer.Render(screen, frame);
  terminal.Write(frame);
  return TakeSnapshot(terminal);
}

TEST(ShowModel, SceneCuesFallOnTheTunesTimes) {
  const auto& pictures = TheShowModel().pictures;
  ASSERT_EQ(pictures.size(), 15u);
  EXPECT_EQ(pictures.front().name, "OpeningScene");
  EXPECT_EQ(pictures.front().due_tick, 0);
  // Seconds from the start of the music at which each frame's cue is reached.
  constexpr std::array<double, 8> kFrameSeconds{4.5, 7.9, 13.9, 25.0, 29.2, 35.3, 39.2, 48.3};
  // Picture 0 is the opening, checked above at tick 0, so time i belongs to picture i + 1: 4.5
  // seconds to picture 1, and 48.3 seconds to picture 8.
  for (std::size_t i = 0; i < kFrameSeconds.size(); ++i) {
    SCOPED_TRACE(pictures[i + 1].name);
    EXPECT_NEAR(TicksToSeconds(pictures[i + 1].due_tick), kFrameSeconds[i], 0.05);
  }
  // FinalePause1: the three-second pause runs from the next tick of the 18.2 Hz clock.
  EXPECT_NEAR(TicksToSeconds(pictures[9].due_tick), 53.8 + 3.05, 0.1);
  EXPECT_FALSE(pictures[13].screen.cursor_visible());
  EXPECT_TRUE(pictures[14].screen.cursor_visible());
}

TEST(DescribeDifference, RenderedPicturesLookLikeTheModelInTheirColourForm) {
  for (const ExpectedPicture& picture : TheShowModel().pictures) {
    SCOPED_TRACE(picture.name);
    const ScreenSnapshot truecolor = Shown(picture.screen, ColorMode::kTrueColor);
    const ScreenSnapshot sixteen = Shown(picture.screen, ColorMode::kSixteen);
    EXPECT_EQ(DescribeDifference(truecolor, picture.screen, ColorForm::kTrueColor), "");
    EXPECT_EQ(DescribeDifference(sixteen, picture.screen, ColorForm::kSixteen), "");
    // A true-colour snapshot must fail when judged as sixteen colours. Without this, a comparison
    // that ignored colours altogether would pass the two checks above.
    EXPECT_NE(DescribeDifference(truecolor, picture.screen, ColorForm::kSixteen), "");
  }
}

TEST(DescribeDifference, FindsAChangedGlyphColourOrBlink) {
  const TextScreen& finale = TheShowModel().pictures.back().screen;
  const std::array<std::string, 3> changes{
      "\x1b[5;5HX",                                                 // glyph
      "\x1b[0;38;2;255;85;85;48;2;0;0;0m\x1b[6;40H\xe2\x96\x84",    // colour of a sun cell
      "\x1b[0;5;38;2;85;255;255;48;2;0;0;0m\x1b[1;1H\xe2\x95\x94",  // blink on the frame corner
  };
  for (const std::string& change : changes) {
    SCOPED_TRACE(change);
    VtermScreen terminal(TextScreen::kRows, TextScreen::kColumns);
    terminal.Write(EnterModesSequence());
    TerminalRenderer renderer({ColorMode::kTrueColor, RepeatPolicy::kAll});
    std::string frame;
    renderer.Render(finale, frame);
    // The change follows a complete, correct frame, so it alone can cause a difference. The
    // terminal is new for each change, or one change would hide whether the next is found.
    terminal.Write(frame + change);
    EXPECT_NE(DescribeDifference(TakeSnapshot(terminal), finale), "");
  }
}

TEST(StrayText, FindsMessagesAmongTheShowsFrames) {
  TerminalRenderer renderer({ColorMode::kTrueColor, RepeatPolicy::kAll});
  std::string output(EnterModesSequence());
  for (const ExpectedPicture& picture : TheShowModel().pictures) {
    // One renderer appends all the pictures to the same string, so the text searched is a
    // continuous run of frames, as a show would send it.
    renderer.Render(picture.screen, output);
  }
  output += ResetSequence({25, 1});
  EXPECT_EQ(StrayText(output), "");
  EXPECT_NE(StrayText(output + "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM\r\n"), "");
  // Stray letters between the marks that open and close a synchronized update must be found too,
  // not just text after the last frame.
  EXPECT_NE(StrayText("\x1b[?2026hxx\x1b[?2026l"), "");
}

}  // namespace
}  // namespace dawn::testing
