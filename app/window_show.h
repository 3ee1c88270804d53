#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/show_output.h"
#include "host/audio_options.h"
#include "host/console_font.h"
#include "screen/text_screen.h"
#include "screen/vga_raster.h"

namespace dawn {

class VgaWindow;

inline constexpr int kWindowClosedExitStatus = 130;  // as for Ctrl-C

struct WindowShowOptions {
  ShowProgram run_show = RunShowSequence;
  bool mute = false;  // no sound device: the same pace on the steady clock
  // Round after round (PlayShowRounds): the first key in the window ends the
  // show, the sound stopped, through `exit` (or QuickExit) with 0.
  bool loop = false;
  AudioOptions audio;
  std::vector<std::string> font_paths = DefaultConsoleFontPaths();
  // Where the one line of a failure to start goes.
  std::function<void(const std::string& line)> report_error;
  // How the process ends once the finale has been dismissed (with 0); unset:
  // RunWindowShow closes the window and returns. The program ends at once
  // instead, as at the terminal, leaving the X connection to the system.
  std::function<void(int exit_code)> exit;
  // For tests: after each picture drawn, on the main thread, with the VGA
  // frame count whose phase it was drawn in.
  std::function<void(VgaWindow& window, const TextScreen& screen, VgaPhase phase,
                     std::uint64_t frame)>
      after_draw;
};

// Runs the show in a window instead of the terminal. Threads: SDL's video and
// its events belong to the thread that calls this (the main thread), which
// draws; the show runs on a second thread of its own, handing each screen it
// presents (before every wait) to the main thread and getting keys back
// through the pause's keyboard. Nothing is written to the terminal.
//
// Returns 1 when no font or no window can be had (nothing shown, one line
// reported), else 0 once the show has ended and a key has been pressed in the
// window or the window has been closed. Closing it during the show stops the
// sound and ends the process at once (QuickExit) with kWindowClosedExitStatus:
// the show's thread is still inside a cue then.
int RunWindowShow(const WindowShowOptions& options);

}  // namespace dawn
