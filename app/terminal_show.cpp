#include "app/terminal_show.h"

#include <unistd.h>

#include <cstdio>

#include "app/show_sequence.h"
#include "host/host_sound.h"
#include "host/program_end.h"
#include "host/terminal.h"
#include "music/clocked_music_services.h"
#include "screen/text_screen.h"

namespace dawn {
int RunTerminalShow(const TerminalShowOptions& options) {
  if (const auto error = BuildScenes()) {
    std::fprintf(stderr, "dawn-over-ridgeway: scene data: %s\n", error->c_str());
    return kSceneDataErrorExitStatus;
  }

  Terminal terminal(options.capabilities, STDIN_FILENO, STDOUT_FILENO);
  // Before any other thread exists: the audio threads inherit its signal mask.
  terminal.Start();

  HostSound sound(STDIN_FILENO, options.mute, options.audio);
  terminal.SetListener(&sound);

  TextScreen screen;
  ClockedMusicServices music(sound.clock(), sound.timer(),
                             {.before_wait = [&] { terminal.Present(screen); },
                              // The opening picture is on the screen before the
                              // sound device is woken (that can take a tenth of a
                              // second) and the music starts.
                              .before_start =
                                  [&] {
                                    terminal.Present(screen);
                                    sound.OpenDeviceOnce();
                                  },
                              .at_end =
                                  [&] {
                                    sound.StopSound();
                                    terminal.Restore();
                                    QuickExit(0);
                                  }});
  // The last cue ends the process through EndProgram.
  RunShowSequence(screen, music);
  return 0;
}

}  // namespace dawn
