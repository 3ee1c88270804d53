#pragma once

// The show run from its cue list on the text screen model under simulated
// time, noting each screen the program presents (whenever it is about to
// wait) and the music tick at which it does.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/show_sequence.h"
#include "music/simulated_music.h"
#include "screen/text_screen.h"

namespace dawn::bench {

struct PresentedPicture {
  TextScreen screen;
  std::int64_t due_tick = 0;
};

struct PresentedShow {
  std::vector<PresentedPicture> pictures;
  MusicTimeline timeline;
};

inline PresentedShow PresentShow() {
  class Presenting final : public MusicServices {
   public:
    Presenting(const TextScreen& screen, std::vector<PresentedPicture>& out)
        : screen_(screen), out_(out) {}
    void PlayMusic(std::string_view music) override {
      Present();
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
      if (!out_.empty()) {
        const TextScreen& last = out_.back().screen;
        if (std::equal(last.cells().begin(), last.cells().end(), screen_.cells().begin()) &&
            last.cursor_visible() == screen_.cursor_visible()) {
          return;
        }
      }
      out_.push_back({screen_, simulated.now_ticks()});
    }
    const TextScreen& screen_;
    std::vector<PresentedPicture>& out_;
  };

  PresentedShow show;
  TextScreen screen;
  Presenting services(screen, show.pictures);
  RunShowSequence(screen, services);
  show.timeline = services.simulated.timeline();
  return show;
}

inline double TicksToSeconds(std::int64_t ticks) {
  return static_cast<double>(ticks) * static_cast<double>(kPitCountsPerMusicTick) /
         static_cast<double>(kPitHz);
}

}  // namespace dawn::bench
