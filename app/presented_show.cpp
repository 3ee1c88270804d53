#include "app/presented_show.h"

#include <algorithm>

#include "app/show_sequence.h"
#include "music/clock.h"

namespace dawn {
namespace {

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

}  // namespace

bool SameScreen(const TextScreen& a, const TextScreen& b) {
  return std::equal(a.cells().begin(), a.cells().end(), b.cells().begin()) &&
         a.cursor_visible() == b.cursor_visible() &&
         (!a.cursor_visible() || a.DisplayedCursor() == b.DisplayedCursor());
}

PresentedShow PresentShow() {
  PresentedShow show;
  TextScreen screen;
  Presenting services(screen, show);
  RunShowSequence(screen, services);
  show.timeline = services.simulated.timeline();
  return show;
}

double TicksToSeconds(std::int64_t ticks) {
  return static_cast<double>(ticks) * static_cast<double>(kPitCountsPerMusicTick) /
         static_cast<double>(kPitHz);
}

}  // namespace dawn
