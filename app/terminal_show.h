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
};

// Runs the show once on the terminal; main has checked the scenes before. It
// ends the process itself: the show's end exits 0, a signal kills it.
int RunTerminalShow(const TerminalShowOptions& options);

}  // namespace dawn
