#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/simulated_show.h"
#include "screen/text_screen.h"
#include "testing/screen_comparison.h"
#include "testing/screen_snapshot.h"

namespace dawn::testing {

// One picture of the show as the program presents it, and when (PresentedPicture:
// the music tick at which the show next waits with it on the screen), named.
struct ExpectedPicture : PresentedPicture {
  std::string name;
};

// The show run from its own cue list, scenes and tune on the text screen model
// under simulated time: what a terminal must show, and when.
struct ShowModel {
  // OpeningScene, SunriseFrame1-8, FinalePause1-5 (the screen during each
  // finale pause), FinaleScene (the last screen, cursor shown).
  std::vector<ExpectedPicture> pictures;
  MusicTimeline timeline;
  std::vector<std::string_view> music;  // the music strings in the order they are played
};

const ShowModel& TheShowModel();

// The comparison (screen_comparison.h) of the part of the 80x25 picture that
// fits, in the given colour form, every cell beyond it blank on the terminal's
// own background, the cursor not compared.
std::string DescribeDifference(const ScreenSnapshot& shown, const TextScreen& model,
                               ColorForm form = ColorForm::kAny);
bool LooksLike(const ScreenSnapshot& shown, const TextScreen& model,
               ColorForm form = ColorForm::kAny);

// For each expected picture, the index of the first snapshot showing it,
// searching in order (picture i+1 after picture i); nullopt once one is missing.
std::vector<std::optional<std::size_t>> FindPicturesInOrder(
    const std::vector<ScreenSnapshot>& snapshots, const std::vector<ExpectedPicture>& pictures,
    ColorForm form = ColorForm::kAny);

// Empty when every run of printable text in a terminal's output is a piece of
// a row of some picture of the show; else the first run that is not (a
// message of SDL, ALSA or anyone else that got onto the terminal).
std::string StrayText(std::string_view output);

}  // namespace dawn::testing
