#pragma once

// The show run from its cue list on the text screen model under simulated
// time, noting each screen the program presents (whenever it is about to
// wait) and the music tick at which it does. This is what a recording holds,
// and what the tests and the benchmarks compare the live program with.
#include <cstdint>
#include <string_view>
#include <vector>

#include "music/simulated_music.h"
#include "screen/text_screen.h"

namespace dawn {

struct PresentedPicture {
  TextScreen screen;
  std::int64_t due_tick = 0;
};

struct PresentedShow {
  std::vector<PresentedPicture> pictures;
  MusicTimeline timeline;
  std::vector<std::string_view> music;  // the music strings in the order they are played
};

// The whole show, run in a few milliseconds of simulated time; each
// picture's due time is a music tick. A picture the show presents again
// unchanged is noted once, at its first presentation.
PresentedShow PresentShow();
// The opening picture, as the show presents it before its first note.
TextScreen OpeningPicture();

}  // namespace dawn
