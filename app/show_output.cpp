#include "app/show_output.h"

#include <memory>

#include "music/clocked_music_services.h"

namespace dawn {

MusicHooks OutputHooks(ShowOutput& output, const TextScreen& screen, NoteTimer& timer) {
  MusicHooks hooks;
  auto opening_waits = std::make_shared<bool>(false);
  hooks.before_wait = [&output, &screen, &timer, opening_waits] {
    if (*opening_waits) {
      *opening_waits = false;
      timer.StartAndWaitUntilHeard();
    }
    output.Present(screen);
  };
  // Else the opening picture is on the screen before the sound is woken (a
  // device can take a tenth of a second) and the music starts.
  hooks.before_start = [&output, &screen, opening_waits] {
    *opening_waits = output.OpeningOnItsNote();
    if (!*opening_waits) output.Present(screen);
    output.StartSound();
  };
  hooks.at_end = [&output, &screen] { output.End(screen); };
  return hooks;
}

void PlayShow(ShowOutput& output, Clock& clock, NoteTimer& timer, const ShowProgram& program) {
  PlayShowRounds(output, clock, timer, 1, program);
}

void PlayShowRounds(ShowOutput& output, Clock& clock, NoteTimer& timer, std::int64_t rounds,
                    const ShowProgram& program) {
  for (std::int64_t round = 0; round < rounds; ++round) {
    if (round > 0) timer.Restart();
    TextScreen screen;
    ClockedMusicServices music(clock, timer, OutputHooks(output, screen, timer));
    program(screen, music);
    // The last picture stands, as a pause of the show's own would (the pause
    // sees no key: in this mode a key ends the show, and the host does that).
    if (round + 1 < rounds) music.SleepSeconds(kLoopStandSeconds);
  }
}

}  // namespace dawn
