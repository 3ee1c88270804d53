#pragma once

#include "host/sdl_audio.h"
#include "screen/terminal_renderer.h"

namespace dawn {

// How the show meets this machine: the terminal on stdin/stdout, and the
// sound device unless muted.
struct TerminalShowOptions {
  TerminalCapabilities capabilities;
  bool mute = false;  // no sound device: the same pace on the steady clock
  AudioOptions audio;
};

// The exit status for scene data that do not build: reported on stderr
// before the terminal is touched (EX_SOFTWARE).
inline constexpr int kSceneDataErrorExitStatus = 70;

// Runs the show once on the terminal. It ends the process itself (the show's
// end exits 0, a signal kills it); it returns only when the show cannot start.
int RunTerminalShow(const TerminalShowOptions& options);

}  // namespace dawn
