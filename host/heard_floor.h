#pragma once

#include <array>
#include <cstddef>

#include "music/time_units.h"

namespace dawn {

// A sound server's reports of the sample it is playing, each taken at some
// moment of its own cycle. A server that moves its read index past a whole
// block as it starts to play it (PipeWire's graph, a quantum at a time) reports,
// during the block, samples up to a block ahead of what is heard; one whose
// reports follow its sink (PulseAudio) is right at any moment. Against the
// stream's own pace, the lowest of the recent reports is one taken near a
// block's end, less the gap between reports that it lies above that end:
// that is what is heard. Pure.
class HeardFloor {
 public:
  static constexpr std::size_t kReports = 24;

  explicit HeardFloor(SampleRate rate) : rate_(rate) {}

  // A report that `sample` was being played at `time`: the sample being heard
  // then, by the lowest of the recent reports.
  Samples Add(Samples sample, Seconds time);
  // The stream stood still or jumped (a stop): the reports start afresh.
  void Clear() { count_ = 0; }
  // Whether it holds as many reports as it keeps.
  bool full() const { return count_ >= kReports; }
  // How far apart the kept reports lie against the stream's pace: at most
  // this far from what is heard, each report alone (0 with none).
  Samples scatter() const;

 private:
  SampleRate rate_;
  std::array<double, kReports> offsets_{};  // sample less time at the nominal rate
  std::size_t count_ = 0;                    // reports so far, the last kReports kept
};

}  // namespace dawn
