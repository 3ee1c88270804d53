/*
 * Checks when a deferred output creates the real one, by comparing a single log of events. The
 * fixture's two callbacks and the recording output all append to that log, so it shows their order
 * across objects.
 */
#include "music/deferred_tone_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dawn {
namespace {

// Records what reaches the real output, in order, into a shared log.
class RecordingToneOutput final : public ToneOutput {
 public:
  explicit RecordingToneOutput(std::vector<std::string>& log) : log_(log) {}
  void Add(const NoteEntry&) override { log_.push_back("add"); }
  void Start() override { log_.push_back("start"); }
  void WaitUntilPlayedOut() override { log_.push_back("wait"); }
  bool Full() override { return false; }
  bool Playing() override { return false; }
  void StopSound() override { log_.push_back("stop"); }

 private:
  std::vector<std::string>& log_;
};

// The log is declared before the output so that it is built first and destroyed last; the
// callbacks and the recorder refer to it.
struct DeferredFixture {
  std::vector<std::string> log;
  DeferredToneOutput output{[this] {
                              log.push_back("open");
                              return std::make_unique<RecordingToneOutput>(log);
                            },
                            [this] { log.push_back("present"); }};
};

// The second note adds only another "add": presenting and opening happen once.
TEST(DeferredToneOutput, PresentsThenOpensTheDeviceAtTheFirstNoteOnly) {
  DeferredFixture f;
  EXPECT_TRUE(f.log.empty());
  EXPECT_FALSE(f.output.opened());
  f.output.Add(NoteEntry{440, 10});
  f.output.Add(NoteEntry{0, 5});
  f.output.Start();
  f.output.StopSound();
  EXPECT_EQ(f.log, (std::vector<std::string>{"present", "open", "add", "add", "start", "stop"}));
}

// After an early stop, notes are dropped and Full stays false even after 100 of them.
TEST(DeferredToneOutput, StoppedBeforeAnyNoteNeverOpensTheDeviceOrWaits) {
  DeferredFixture f;
  f.output.StopSound();
  for (int i = 0; i < 100; ++i) f.output.Add(NoteEntry{440, 10});
  f.output.Start();
  f.output.WaitUntilPlayedOut();
  EXPECT_FALSE(f.output.Full());
  EXPECT_FALSE(f.output.Playing());
  EXPECT_TRUE(f.log.empty());
}

}  // namespace
}  // namespace dawn
