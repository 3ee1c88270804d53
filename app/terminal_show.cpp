#include "app/terminal_show.h"

#include <unistd.h>

#include <cstdint>
#include <limits>

#include "app/show_output.h"
#include "host/host_sound.h"
#include "host/key_watch.h"
#include "host/program_end.h"
#include "host/terminal.h"

namespace dawn {
namespace {

// The show on the terminal: pictures to it, the sound to the device, and
// the terminal's signals (on its own thread) to the sound.
class TerminalOutput final : public ShowOutput, public TerminalListener {
 public:
  TerminalOutput(Terminal& terminal, HostSound& sound, bool loop)
      : terminal_(terminal), sound_(sound), loop_(loop) {}

  void Present(const TextScreen& screen) override { terminal_.Present(screen); }
  void StartSound() override { sound_.OpenDeviceOnce(); }
  bool OpeningOnItsNote() const override { return true; }
  // In a loop the finale stands and the next round follows.
  void End(const TextScreen& /*screen*/) override {
    if (loop_) {
      sound_.CutSound();
      return;
    }
    sound_.StopSound();
    terminal_.Restore();
    QuickExit(0);
  }
  // A loop's key (on the key's thread): the show holds where it is, and ends
  // as at its end, the keys typed thrown away.
  void EndOnKey() {
    sound_.Freeze();
    sound_.StopSound();
    KeyWatch::DiscardTypedInput(STDIN_FILENO);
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
  const bool loop_;
};

}  // namespace

int RunTerminalShow(const TerminalShowOptions& options) {
  Terminal terminal(options.capabilities, STDIN_FILENO, STDOUT_FILENO);
  // Before any other thread exists: the audio threads inherit its signal mask.
  terminal.Start();

  // In a loop a key ends the show, not a pause.
  HostSound sound(options.loop ? -1 : STDIN_FILENO, options.mute, options.audio);
  TerminalOutput output(terminal, sound, options.loop);
  terminal.SetListener(&output);
  if (options.loop) {
    const KeyWatch keys(STDIN_FILENO, [&] { output.EndOnKey(); });
    PlayShowRounds(output, sound.clock(), sound.timer(), std::numeric_limits<std::int64_t>::max());
    return 0;
  }
  // The last cue ends the process through EndProgram.
  PlayShow(output, sound.clock(), sound.timer());
  return 0;
}

}  // namespace dawn
