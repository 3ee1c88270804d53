#include "app/show_output.h"

#include "app/show_sequence.h"
#include "music/clocked_music_services.h"

namespace dawn {
namespace {

class OutputHost final : public MusicHost {
 public:
  OutputHost(ShowOutput& output, const TextScreen& screen) : output_(output), screen_(screen) {}
  void BeforeWait() override { output_.Present(screen_); }
  // The opening picture is on the screen before the sound is woken (a
  // device can take a tenth of a second) and the music starts.
  void BeforeStart() override {
    output_.Present(screen_);
    output_.StartSound();
  }
  void AtEnd() override { output_.End(screen_); }

 private:
  ShowOutput& output_;
  const TextScreen& screen_;
};

}  // namespace

void RunWholeShow(TextScreen& screen, MusicServices& music) { RunShowSequence(screen, music); }

void PlayShow(ShowOutput& output, Clock& clock, NoteTimer& timer, const ShowProgram& program) {
  TextScreen screen;
  OutputHost host(output, screen);
  ClockedMusicServices music(clock, timer, &host);
  program(screen, music);
}

}  // namespace dawn
