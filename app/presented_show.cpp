#include "app/presented_show.h"

#include "app/show_output.h"
#include "app/show_sequence.h"
#include "music/clock.h"
#include "music/note_timer.h"

namespace dawn {
namespace {

// The show's output under simulated time: each picture presented, with the
// music tick it is presented at, and the end.
class PresentedOutput final : public ShowOutput {
 public:
  PresentedOutput(Clock& clock, PresentedShow& show) : clock_(clock), show_(show) {}

  void Present(const TextScreen& screen) override {
    if (!show_.pictures.empty() && SameScreen(show_.pictures.back().screen, screen)) return;
    show_.pictures.push_back({screen, now_ticks()});
  }
  void StartSound() override {}
  void End(const TextScreen& /*screen*/) override { show_.timeline.end_tick = now_ticks(); }

  std::int64_t now_ticks() const { return MusicTickAt(clock_.Now()).count(); }

 private:
  Clock& clock_;
  PresentedShow& show_;
};

// The services as the show calls them, noting what a timeline holds.
class Noted final : public MusicServices {
 public:
  Noted(MusicServices& services, const PresentedOutput& output, PresentedShow& show)
      : services_(services), output_(output), show_(show) {}
  void PlayMusic(std::string_view music) override {
    show_.music.push_back(music);
    services_.PlayMusic(music);
    show_.timeline.request_return_ticks.push_back(output_.now_ticks());
  }
  void SleepSeconds(std::int32_t seconds) override {
    services_.SleepSeconds(seconds);
    show_.timeline.pause_end_ticks.push_back(output_.now_ticks());
  }
  void EndProgram() override { services_.EndProgram(); }

 private:
  MusicServices& services_;
  const PresentedOutput& output_;
  PresentedShow& show_;
};

}  // namespace

PresentedShow PresentShow() {
  PresentedShow show;
  SimulatedClock clock;
  NoteTimer timer(clock);
  timer.RecordEntryStarts(&show.timeline.entry_starts);
  PresentedOutput output(clock, show);
  PlayShow(output, clock, timer, [&](TextScreen& screen, MusicServices& music) {
    Noted noted(music, output, show);
    RunShowSequence(screen, noted);
  });
  timer.QueueNow();  // the entries taken up to the end
  return show;
}

TextScreen OpeningPicture() { return PresentShow().pictures.front().screen; }

}  // namespace dawn
