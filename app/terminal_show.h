#pragma once

#include "host/audio_options.h"
#include "screen/terminal_capabilities.h"

namespace dawn {

// How the show meets this machine: the terminal on stdin/stdout, and the
// sound device unless muted.
struct TerminalShowOptions {
  TerminalCapabilities capabilities;
  bool mute = false;  // no sound device: the same pace on the steady clock
  AudioOptions audio;
  // Round after round (PlayShowRounds) until a key: the first key ends the
  // show as its end does, and what was typed is thrown away.
  bool loop = false;
};

// Runs the show on the terminal, once or round after round; main has checked
// the scenes before. It ends the process itself: the show's end (or, in a
// loop, a key) exits 0, a signal kills it.
int RunTerminalShow(const TerminalShowOptions& options);

}  // namespace dawn
