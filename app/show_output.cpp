#include "app/show_output.h"

#include "music/clocked_music_services.h"

namespace dawn {

MusicHooks OutputHooks(ShowOutput& output, const TextScreen& screen) {
  MusicHooks hooks;
  hooks.before_wait = [&output, &screen] { output.Present(screen); };
  // The opening picture is on the screen before the sound is woken (a device
  // can take a tenth of a second) and the music starts.
  hooks.before_start = [&output, &screen] {
    output.Present(screen);
    output.StartSound();
  };
  hooks.at_end = [&output, &screen] { output.End(screen); };
  return hooks;
}

void PlayShow(ShowOutput& output, Clock& clock, NoteTimer& timer, const ShowProgram& program) {
  TextScreen screen;
  ClockedMusicServices music(clock, timer, OutputHooks(output, screen));
  program(screen, music);
}

}  // namespace dawn
