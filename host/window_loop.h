#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/vga_window.h"
#include "screen/psf_font.h"
#include "screen/text_screen.h"
#include "screen/vga_raster.h"

namespace dawn {

// What the window's loop tells the show's host, on the main thread.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // A key in the window (not a modifier, not the full-screen toggle).
  virtual void KeyPressed() = 0;
  // The window was closed while the show was still running.
  virtual void ClosedDuringShow() = 0;
  // After each picture drawn: `frame`, the VGA frame count its phase is that
  // of (VgaPhaseAtFrame), at 70 Hz from the loop's start.
  virtual void Drawn(VgaWindow& /*window*/, const TextScreen& /*screen*/, VgaPhase /*phase*/,
                     std::uint64_t /*frame*/) {}
};

// The window as the main thread runs it: SDL's events, the pictures handed
// over from the show's thread, and blinking text and the cursor drawn in the
// phase of the VGA frame count. SDL's video belongs to the thread that opens
// it; Present and End may come from any thread.
class WindowLoop {
 public:
  // Opens the window; nullptr and the reason in `error` without a display.
  static std::unique_ptr<WindowLoop> Open(const Cp437Font& font, std::string& error);
  WindowLoop(const WindowLoop&) = delete;
  WindowLoop& operator=(const WindowLoop&) = delete;

  // Any thread: the picture to show next.
  void Present(const TextScreen& screen);
  // Any thread: the show's last picture; it stays up until a key or a close.
  void End(const TextScreen& screen);
  // The opening thread: until the show has ended and a key has been pressed
  // in the window or it has been closed.
  void Run(WindowListener& listener);

 private:
  WindowLoop(std::unique_ptr<VgaWindow> window, std::uint32_t wake_event)
      : window_(std::move(window)), wake_event_(wake_event) {}
  void Hand(const TextScreen& screen, bool ended);
  // The picture handed over since the last call, if any.
  std::optional<TextScreen> Take(bool& ended);

  std::unique_ptr<VgaWindow> window_;
  const std::uint32_t wake_event_;
  std::mutex mutex_;  // guards the two below
  std::optional<TextScreen> handed_;
  bool ended_ = false;
};

}  // namespace dawn
