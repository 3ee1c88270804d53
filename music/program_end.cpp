/*
 * Runs the given shutdown steps in order, skipping empty ones, then leaves the process.
 */
#include "music/program_end.h"

#include <unistd.h>

#include <cstdio>

namespace dawn {

void EndProgram(const ProgramEndSteps& steps) {
  if (steps.present) steps.present();
  if (steps.stop_sound) steps.stop_sound();
  if (steps.restore_terminal) steps.restore_terminal();
  if (steps.exit) {
    steps.exit(0);
  } else {
    QuickExit(0);
  }
}

void QuickExit(int exit_code) {
  // _exit does not flush stdio buffers, so pending output would be lost without these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code);
}

}  // namespace dawn
