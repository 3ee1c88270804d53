#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "music/tone_output.h"

namespace dawn {

// Opens the real tone output when the first note is queued, not before. Waking
// the sound system can take a tenth of a second; deferring it lets the opening
// picture reach the screen first (`before_open` presents it).
//
// Add, Start, WaitUntilPlayedOut, Full and Playing come from the show's thread
// only; StopSound from any thread. A StopSound before the first note means no
// device is ever opened.
class DeferredToneOutput final : public ToneOutput {
 public:
  using Opener = std::function<std::unique_ptr<ToneOutput>()>;

  DeferredToneOutput(Opener open, std::function<void()> before_open);

  void Add(const NoteEntry& entry) override { Output().Add(entry); }
  void Start() override { Output().Start(); }
  void WaitUntilPlayedOut() override { Output().WaitUntilPlayedOut(); }
  bool Full() override { return Output().Full(); }
  bool Playing() override { return Output().Playing(); }
  void StopSound() override;

  bool opened() const { return output_ != nullptr; }  // show's thread only

 private:
  ToneOutput& Output();

  Opener open_;
  std::function<void()> before_open_;
  std::mutex mutex_;  // guards the hand-over of output_ and stopped_
  std::unique_ptr<ToneOutput> output_;
  bool stopped_ = false;
};

}  // namespace dawn
