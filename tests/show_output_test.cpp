// The show wired to one output, as every host runs it, under simulated time.
#include "app/show_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/simulated_show.h"
#include "music/pause.h"
#include "music/simulated_device.h"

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

// Each picture with the music tick it was presented at.
class TimedOutput final : public ShowOutput {
 public:
  explicit TimedOutput(Clock& clock) : clock_(clock) {}
  void Present(const TextScreen& screen) override {
    if (!pictures.empty() && SameScreen(pictures.back().screen, screen)) return;
    pictures.push_back({screen, MusicTickAt(clock_.Now()).count()});
  }
  void StartSound() override {}
  void End(const TextScreen& /*screen*/) override {
    end_ticks.push_back(MusicTickAt(clock_.Now()).count());
  }
  std::vector<PresentedPicture> pictures;
  std::vector<std::int64_t> end_ticks;

 private:
  Clock& clock_;
};

// Round after round on one clock and timer, with the clock or a sound device
// as the timer's source: each round is the first one again, begun afresh
// after the last picture has stood its pause, its tune on the same beat. (A
// device of simulated time hears a buffer as it renders it, so there a
// picture may come up to a buffer later in one round than in another; the
// clock's rounds are the model's exactly.)
TEST(ShowOnOneOutput, RoundAfterRoundEachIsTheFirstShiftedAfterTheFinaleStands) {
  const PresentedShow one = PresentShow();
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "on a sound device" : "on the clock");
    SimulatedClock clock;
    NoteTimer timer(clock);
    std::optional<SimulatedDevice> sound;
    const SampleRate rate(48'000);
    if (device) sound.emplace(clock, timer, rate);
    const std::int64_t tolerance = device ? rate.TickAtOrAfter(kHostBufferFrames).count() : 0;
    std::vector<EntryStart> starts;
    timer.RecordEntryStarts(&starts);
    TimedOutput output(clock);
    constexpr int kRounds = 3;
    PlayShowRounds(output, clock, timer, kRounds);

    ASSERT_EQ(output.end_ticks.size(), static_cast<std::size_t>(kRounds));
    ASSERT_EQ(output.pictures.size(), kRounds * one.pictures.size());
    ASSERT_EQ(starts.size() % kRounds, 0u);
    const std::size_t entries = starts.size() / kRounds;
    for (std::size_t round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round + 1));
      const std::size_t first = round * one.pictures.size();
      // The round's tune from its first note, against the first round's.
      const std::int64_t offset = starts[round * entries].tick - starts[0].tick;
      for (std::size_t i = 0; i < entries; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(starts[round * entries + i].entry, starts[i].entry);
        EXPECT_EQ(starts[round * entries + i].tick - offset, starts[i].tick);
      }
      for (std::size_t i = 0; i < one.pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameScreen(output.pictures[first + i].screen, one.pictures[i].screen));
        const std::int64_t due = output.pictures[first + i].due_tick - offset;
        EXPECT_NEAR(static_cast<double>(due), static_cast<double>(output.pictures[i].due_tick),
                    static_cast<double>(tolerance));
        if (!device) {
          EXPECT_EQ(due, one.pictures[i].due_tick);
        }
      }
      EXPECT_NEAR(static_cast<double>(output.end_ticks[round] - offset),
                  static_cast<double>(output.end_ticks[0]), static_cast<double>(tolerance));
      if (round == 0) continue;
      // The finale stood its pause, on the 18.2 Hz grid from the end, then
      // the opening came back and the tune began again.
      const ShowTime end = TimeOfTick(MusicTicks(output.end_ticks[round - 1]));
      const ShowTime opening = TimeOfTick(MusicTicks(output.pictures[first].due_tick));
      EXPECT_GE(opening, PauseDeadline(end, kLoopStandSeconds) - MusicTicks(1));
      EXPECT_LE(opening, PauseDeadline(end, kLoopStandSeconds) + MusicTicks(1 + tolerance));
    }
  }
}

}  // namespace
}  // namespace dawn
