#pragma once

#include <chrono>

namespace dawn {

// How the sound device is opened; apart from the device itself, so that
// what sets it up needs no audio library's header.
struct AudioOptions {
  // For tests: the audio thread's first callback after the show goes on from
  // a stop is held back this long, as a slow device would be.
  std::chrono::milliseconds delay_after_resume{0};
};

}  // namespace dawn
