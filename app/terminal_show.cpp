#include "app/terminal_show.h"

#include <unistd.h>

#include "app/show_output.h"
#include "host/host_sound.h"
#include "host/program_end.h"
#include "host/terminal.h"

namespace dawn {
namespace {

// The show on the terminal: pictures to it, the sound to the device, and
// the terminal's signals (on its own thread) to the sound.
class TerminalOutput final : public ShowOutput, public TerminalListener {
 public:
  TerminalOutput(Terminal& terminal, HostSound& sound) : terminal_(terminal), sound_(sound) {}

  void Present(const TextScreen& screen) override { terminal_.Present(screen); }
  void StartSound() override { sound_.OpenDeviceOnce(); }
  bool OpeningOnItsNote() const override { return true; }
  void End(const TextScreen& /*screen*/) override {
    sound_.StopSound();
    terminal_.Restore();
    QuickExit(0);
  }

  void Freeze() override { sound_.Freeze(); }
  void StopSound() override { sound_.StopSound(); }
  void Suspend() override { sound_.Suspend(); }
  void Resume() override { sound_.Resume(); }

 private:
  Terminal& terminal_;
  HostSound& sound_;
};

}  // namespace

int RunTerminalShow(const TerminalShowOptions& options) {
  Terminal terminal(options.capabilities, STDIN_FILENO, STDOUT_FILENO);
  // Before any other thread exists: the audio threads inherit its signal mask.
  terminal.Start();

  HostSound sound(STDIN_FILENO, options.mute, options.audio);
  TerminalOutput output(terminal, sound);
  terminal.SetListener(&output);
  // The last cue ends the process through EndProgram.
  PlayShow(output, sound.clock(), sound.timer());
  return 0;
}

}  // namespace dawn
