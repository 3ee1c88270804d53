#pragma once

// The show run from its cue list on the text screen model under simulated
// time, noting each screen the program presents (whenever it is about to
// wait) and the music tick at which it does. Header-only and free of gtest and
// libvterm, so the benchmarks use it too.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/show_sequence.h"
#include "music/clock.h"
#include "music/simulated_music.h"
#include "screen/text_screen.h"

namespace dawn::testing {

struct PresentedPicture {
  TextScreen screen;
  std::int64_t due_tick = 0;
};

struct PresentedShow {
  std::vector<PresentedPicture> pictures;
  MusicTimeline timeline;
  std::vector<std::string_view> music;  // the music strings in the order they are played
};

inline bool SameScreen(const TextScreen& a, const TextScreen& b) {
  return std::equal(a.cells().begin(), a.cells().end(), b.cells().begin()) &&
         a.cursor_visible() == b.cursor_visible() &&
         (!a.cursor_visible() || a.DisplayedCursor() == b.DisplayedCursor());
}

inline PresentedShow PresentShow() {
  class Presenting final : public MusicServices {
   public:
    Presenting(const TextScreen& screen, PresentedShow& show) : screen_(screen), show_(show) {}
    void PlayMusic(std::string_view music) override {
      Present();
      show_.music.push_back(music);
      simulated.PlayMusic(music);
    }
    void SleepSeconds(std::int32_t seconds) override {
      Present();
      simulated.SleepSeconds(seconds);
    }
    void EndProgram() override {
      Present();
      simulated.EndProgram();
    }
    SimulatedMusicServices simulated;

   private:
    void Present() {
      if (!show_.pictures.empty() && SameScreen(show_.pictures.back().screen, screen_)) return;
      show_.pictures.push_back({screen_, simulated.now_ticks()});
    }
    const TextScreen& screen_;
    PresentedShow& show_;
  };

  PresentedShow show;
  TextScreen screen;
  Presenting services(screen, show);
  RunShowSequence(screen, services);
  show.timeline = services.simulated.timeline();
  return show;
}

inline double TicksToSeconds(std::int64_t ticks) {
  return static_cast<double>(ticks) * static_cast<double>(kPitCountsPerMusicTick) /
         static_cast<double>(kPitHz);
}

}  // namespace dawn::testing
