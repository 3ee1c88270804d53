// The show wired to one output, as every host runs it, under simulated time.
#include "app/show_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/simulated_show.h"

namespace dawn {
namespace {

class RecordedOutput final : public ShowOutput {
 public:
  void Present(const TextScreen& screen) override {
    calls.push_back("present");
    if (pictures.empty() || !SameScreen(pictures.back(), screen)) pictures.push_back(screen);
  }
  void StartSound() override { calls.push_back("start"); }
  void End(const TextScreen& screen) override {
    calls.push_back("end");
    last = screen;
  }
  std::vector<std::string> calls;
  std::vector<TextScreen> pictures;
  TextScreen last;
};

TEST(ShowOnOneOutput, PresentsEveryPictureOfTheShowStartsTheSoundOnceAndEndsOnTheFinale) {
  const PresentedShow expected = PresentShow();
  SimulatedClock clock;
  NoteTimer timer(clock);
  RecordedOutput output;
  PlayShow(output, clock, timer);

  ASSERT_EQ(output.pictures.size(), expected.pictures.size());
  for (std::size_t i = 0; i < output.pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    EXPECT_TRUE(SameScreen(output.pictures[i], expected.pictures[i].screen));
  }
  EXPECT_TRUE(SameScreen(OpeningPicture(), expected.pictures.front().screen));
  EXPECT_EQ(std::count(output.calls.begin(), output.calls.end(), "start"), 1);
  // The finale is presented, then the end.
  ASSERT_GE(output.calls.size(), 3u);
  EXPECT_EQ(output.calls[output.calls.size() - 2], "present");
  EXPECT_EQ(output.calls.back(), "end");
  EXPECT_TRUE(SameScreen(output.last, expected.pictures.back().screen));
  EXPECT_EQ(MusicTickAt(clock.Now()), MusicTicks(expected.timeline.end_tick));
}

}  // namespace
}  // namespace dawn
