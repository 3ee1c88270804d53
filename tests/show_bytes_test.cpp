// The whole show's bytes for the terminal under each colour mode and REP
// policy, made in the process under simulated time and replayed on libvterm.
// They are the bytes the live program sends (the end-to-end case
// Record.TheCastsFramesAreTheBytesTheLiveShowSendsInTheSameOrder holds the two
// together), so the whole-show runs in a terminal need not check them each.
#include <gtest/gtest.h>

#include <string>

#include "app/cast_file.h"
#include "app/simulated_show.h"
#include "app/wav_file.h"
#include "screen/terminal_renderer.h"
#include "testing/pty_session.h"
#include "testing/rep_scan.h"
#include "testing/show_model.h"
#include "testing/vterm_screen.h"

namespace dawn::testing {
namespace {

// The show is presented once and encoded six times, for two colour modes by three REP policies, so
// any difference between the cases comes from the encoding alone. Each encoding is replayed
// picture by picture and then searched as one string for the sequences its mode and policy allow.
TEST(ShowBytes, ShowEveryPictureInItsColoursAtItsDueTimeAndSendRepOnlyWhereThePolicyAllows) {
  const struct {
    const char* name;
    ColorMode color_mode;
    RepeatPolicy repeat;
  } cases[] = {
      {"truecolor, REP off", ColorMode::kTrueColor, RepeatPolicy::kOff},
      {"truecolor, REP after ASCII", ColorMode::kTrueColor, RepeatPolicy::kAfterAscii},
      {"truecolor, REP after anything", ColorMode::kTrueColor, RepeatPolicy::kAll},
      {"16 colours, REP off", ColorMode::kSixteen, RepeatPolicy::kOff},
      {"16 colours, REP after ASCII", ColorMode::kSixteen, RepeatPolicy::kAfterAscii},
      {"16 colours, REP after anything", ColorMode::kSixteen, RepeatPolicy::kAll},
  };
  const ShowModel& model = TheShowModel();
  const PresentedShow show = PresentShow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto events = CastEvents(show, {c.color_mode, c.repeat});
    const ColorForm form =
        c.color_mode == ColorMode::kTrueColor ? ColorForm::kTrueColor : ColorForm::kSixteen;
    // One event a picture, then the reset.
    ASSERT_EQ(events.size(), model.pictures.size() + 1);
    // A fresh screen for each case, kept for all its pictures: each event is written over what the
    // earlier ones left, as on a real terminal.
    VtermScreen screen(25, 80);
    std::string all;
    for (std::size_t i = 0; i < model.pictures.size(); ++i) {
      const ExpectedPicture& picture = model.pictures[i];
      SCOPED_TRACE(picture.name);
      EXPECT_EQ(events[i].time_us, MicrosecondsOfTicks(MusicTicks(picture.due_tick)).count());
      screen.Write(events[i].bytes);
      all += events[i].bytes;
      // An empty description means the screen matches. The snapshot has to follow the write, so
      // that it shows this picture and not the one before.
      const std::string difference = DescribeDifference(TakeSnapshot(screen), picture.screen, form);
      EXPECT_TRUE(difference.empty()) << difference;
      EXPECT_EQ(screen.cursor_visible(), picture.screen.cursor_visible());
    }
    screen.Write(events.back().bytes);
    all += events.back().bytes;
    // The reset must leave the last picture standing. The checks below want the cursor visible at
    // the start of the bottom row, counted from 1, with default colours and autowrap back on for
    // whatever prints next.
    EXPECT_EQ(DescribeDifference(TakeSnapshot(screen), model.pictures.back().screen, form), "");
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 25);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.lines_scrolled_off(), 0);
    EXPECT_FALSE(screen.alternate_screen_entered());
    EXPECT_TRUE(PenIsDefault(screen));
    EXPECT_TRUE(AutowrapIsOn(screen));

    // 38;2 and 48;2 open the SGR sequences for a direct RGB foreground and background.
    // Sixteen-colour output must hold neither; truecolor output must hold at least one.
    const bool truecolor_sent =
        all.find("38;2") != std::string::npos || all.find("48;2") != std::string::npos;
    EXPECT_EQ(truecolor_sent, c.color_mode == ColorMode::kTrueColor);
    // Counted over the joined events, because REP repeats the character before it, which may have
    // been sent in the previous event.
    const RepCount reps = CountReps(all);
    EXPECT_EQ(reps.after_other, 0U) << "REP after something that is not a character";
    // The policies that allow REP also demand that it occurs, or an encoder that never used it
    // would pass. Under kAll only the non-ASCII count is required.
    switch (c.repeat) {
      case RepeatPolicy::kOff:
        EXPECT_EQ(reps.after_ascii + reps.after_non_ascii, 0U);
        break;
      case RepeatPolicy::kAfterAscii:
        EXPECT_GT(reps.after_ascii, 0U) << "REP was not used at all";
        EXPECT_EQ(reps.after_non_ascii, 0U);
        break;
      case RepeatPolicy::kAll:
        EXPECT_GT(reps.after_non_ascii, 0U) << "the box and shade runs were written out";
        break;
    }
  }
}

}  // namespace
}  // namespace dawn::testing
