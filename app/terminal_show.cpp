#include "app/terminal_show.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "app/show_sequence.h"
#include "host/host_clock.h"
#include "host/program_end.h"
#include "host/terminal.h"
#include "music/clocked_music_services.h"
#include "music/note_timer.h"
#include "screen/text_screen.h"

namespace dawn {
namespace {

// The sound side of the host: the clock and the note timer, and the device.
// The terminal's signal path reaches it from its own thread.
class HostSound final : public TerminalListener {
 public:
  HostSound(HostClock& clock, NoteTimer& timer, const TerminalShowOptions& options)
      : clock_(clock), timer_(timer), options_(options) {}

  // The show's thread.
  void OpenDeviceOnce() {
    if (device_tried_ || options_.mute) return;
    device_tried_ = true;
    std::unique_ptr<SdlAudio> audio = SdlAudio::Open(timer_, clock_, options_.audio);
    std::scoped_lock lock(mutex_);
    audio_ = std::move(audio);
    if (stopped_ && audio_) audio_->StopSound();
  }

  void Freeze() override { timer_.Freeze(); }
  void StopSound() override {
    std::scoped_lock lock(mutex_);
    stopped_ = true;
    timer_.StopSound();
    if (audio_) audio_->StopSound();
  }
  void Suspend() override {
    std::scoped_lock lock(mutex_);
    if (audio_) audio_->Pause();
    clock_.Suspend();
  }
  void Resume() override {
    std::scoped_lock lock(mutex_);
    clock_.Resume();
    if (audio_) audio_->Resume();
    timer_.Wake();
  }

 private:
  HostClock& clock_;
  NoteTimer& timer_;
  const TerminalShowOptions& options_;
  bool device_tried_ = false;  // the show's thread only
  std::mutex mutex_;           // guards the two below
  std::unique_ptr<SdlAudio> audio_;
  bool stopped_ = false;
};

}  // namespace

int RunTerminalShow(const TerminalShowOptions& options) {
  if (const auto error = BuildScenes()) {
    std::fprintf(stderr, "dawn-over-ridgeway: scene data: %s\n", error->c_str());
    return kSceneDataErrorExitStatus;
  }

  Terminal terminal(options.capabilities, STDIN_FILENO, STDOUT_FILENO);
  // Before any other thread exists: the audio threads inherit its signal mask.
  terminal.Start();

  HostClock clock(STDIN_FILENO);
  NoteTimer timer(clock);
  HostSound sound(clock, timer, options);
  terminal.SetListener(&sound);

  TextScreen screen;
  ClockedMusicServices music(clock, timer,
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
