#include "app/show_output.h"

#include <utility>

#include "music/clocked_music_services.h"

namespace dawn {

void PlayShow(ShowOutput& output, Clock& clock, NoteTimer& timer, const ShowProgram& program) {
  TextScreen screen;
  MusicHooks hooks;
  hooks.before_wait = [&] { output.Present(screen); };
  // The opening picture is on the screen before the sound is woken (a device
  // can take a tenth of a second) and the music starts.
  hooks.before_start = [&] {
    output.Present(screen);
    output.StartSound();
  };
  hooks.at_end = [&] { output.End(screen); };
  ClockedMusicServices music(clock, timer, std::move(hooks));
  program(screen, music);
}

}  // namespace dawn
