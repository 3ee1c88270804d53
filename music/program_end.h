#pragma once

#include <functional>

namespace dawn {

// The steps of the program's end, in this order: show the last picture, stop
// the sound (tone, queue, device), restore the terminal, leave with code 0.
struct ProgramEndSteps {
  std::function<void()> present;
  std::function<void()> stop_sound;
  std::function<void()> restore_terminal;
  // Defaults to QuickExit.
  std::function<void(int exit_code)> exit;
};

// Runs the steps; with the default exit it does not return.
void EndProgram(const ProgramEndSteps& steps);

// Flushes stdout and stderr and ends the process with `exit_code` at once,
// without static destructors (other threads may still be running).
[[noreturn]] void QuickExit(int exit_code);

}  // namespace dawn
