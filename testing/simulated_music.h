#pragma once

#include <span>
#include <string_view>

#include "app/simulated_show.h"

namespace dawn::testing {

// Plays `strings` in order from the start state on a fresh simulated show
// and returns its timeline. Throws MusicStringError for a malformed string.
inline MusicTimeline SimulateMusic(std::span<const std::string_view> strings) {
  SimulatedShow show;
  for (std::string_view music : strings) show.PlayMusic(music);
  return show.timeline();
}

}  // namespace dawn::testing
