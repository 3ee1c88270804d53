#include "app/window_show.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <thread>

#include "host/host_sound.h"
#include "host/program_end.h"
#include "host/window_loop.h"

namespace dawn {
namespace {

// The show in the window: pictures to the window's loop, the sound to the
// device, keys and the window's close from the loop back to the show.
class WindowOutput final : public ShowOutput, public WindowListener {
 public:
  WindowOutput(WindowLoop& loop, HostSound& sound, const WindowShowOptions& options)
      : loop_(loop), sound_(sound), options_(options) {}

  void Present(const TextScreen& screen) override { loop_.Present(screen); }
  void StartSound() override { sound_.OpenDeviceOnce(); }
  bool OpeningOnItsNote() const override { return true; }
  // EndProgram ends the show's thread, not the process: the window keeps the
  // finale up, with the cursor shown.
  // In a loop the finale stands as it does at the end, and the next round follows.
  void End(const TextScreen& screen) override {
    if (options_.loop) {
      sound_.CutSound();
    } else {
      sound_.StopSound();
    }
    TextScreen last = screen;
    last.Locate(std::nullopt, std::nullopt, 1, TextScreen::kStartCursorStart,
                TextScreen::kStartCursorStop);
    if (options_.loop) {
      loop_.Present(last);
    } else {
      loop_.End(last);
    }
  }

  // In a loop a key ends the show: the show's thread holds where it is.
  void KeyPressed() override {
    if (!options_.loop) {
      sound_.clock().PressKey();
      return;
    }
    sound_.Freeze();
    sound_.StopSound();
    if (options_.exit) options_.exit(0);
    QuickExit(0);
  }
  void ClosedDuringShow() override {
    sound_.StopSound();
    QuickExit(kWindowClosedExitStatus);
  }
  void Drawn(VgaWindow& window, const TextScreen& screen, VgaPhase phase,
             std::uint64_t frame) override {
    if (options_.after_draw) options_.after_draw(window, screen, phase, frame);
  }

 private:
  WindowLoop& loop_;
  HostSound& sound_;
  const WindowShowOptions& options_;
};

}  // namespace

int RunWindowShow(const WindowShowOptions& options) {
  const auto report = [&](const std::string& line) {
    if (options.report_error) options.report_error(line);
  };
  std::string error;
  const std::optional<Cp437Font> font = LoadConsoleFont(options.font_paths, error);
  if (!font) {
    report(error);
    return 1;
  }
  std::unique_ptr<WindowLoop> loop = WindowLoop::Open(*font, error);
  if (!loop) {
    report(error);
    return 1;
  }
  // No terminal: keys come from the window alone.
  HostSound sound(-1, options.mute, options.audio);
  WindowOutput output(*loop, sound, options);
  std::thread show([&] {
    PlayShowRounds(output, sound.clock(), sound.timer(),
                   options.loop ? std::numeric_limits<std::int64_t>::max() : 1, options.run_show);
  });
  loop->Run(output);
  show.join();
  if (options.exit) options.exit(0);
  return 0;
}

}  // namespace dawn
