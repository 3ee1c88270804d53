#pragma once

#include <algorithm>
#include <chrono>

namespace dawn {

// When a sound output that has gone quiet is taken for lost, so that the
// steady clock takes the music over. A sound server can take a second or two
// before it asks for the buffers after its first one (seen with PulseAudio's
// null sink: 1.9 s now and then, the sink finishing a long sleep of its own),
// so until its requests come steadily (its first few) only a longer silence
// counts.
inline constexpr int kCallsOfAStartedOutput = 4;
inline constexpr std::chrono::milliseconds kStartingOutputLimit{5000};

// True when an output silent for `silent_for` since its last call for
// samples, after `calls` such calls in all, counts as lost: once that is
// longer than `stall_limit`, or, while it is starting, than
// kStartingOutputLimit where that is longer.
constexpr bool SilentForTooLong(std::chrono::nanoseconds silent_for, int calls,
                                std::chrono::nanoseconds stall_limit) {
  if (calls < kCallsOfAStartedOutput) {
    return silent_for > std::max<std::chrono::nanoseconds>(kStartingOutputLimit, stall_limit);
  }
  return silent_for > stall_limit;
}

}  // namespace dawn
