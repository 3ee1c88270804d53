/*
 * Plays the cue table on the caller's clock and timer, with hooks that turn the music services'
 * waits, starts and end into calls on the ShowOutput.
 */
#include "app/web_show.h"

#include "app/presented_show.h"
#include "app/show_sequence.h"
#include "music/clocked_music_services.h"

namespace dawn {

TextScreen OpeningPicture() { return PresentShow().pictures.front().screen; }

void RunShowOn(Clock& clock, NoteTimer& timer, ShowOutput& output) {
  // Declared before services, whose hooks refer to these locals.
  TextScreen screen;
  bool sound_started = false;
  MusicHooks hooks;
  hooks.before_wait = [&] { output.Present(screen); };
  hooks.before_start = [&] {
    if (!sound_started) output.StartSound();
    sound_started = true;
  };
  hooks.at_end = [&] { output.StopSound(); };
  ClockedMusicServices services(clock, timer, std::move(hooks));
  RunShowSequence(screen, services);
  output.End(screen);
}

}  // namespace dawn
