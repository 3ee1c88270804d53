#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/psf_font.h"
#include "screen/text_screen.h"
#include "screen/vga_presenter.h"
#include "screen/vga_raster.h"

namespace dawn {

// A window that shows the text screen as the VGA text mode, as VgaPresenter
// draws and scales it: it blits into the window's own framebuffer (shared
// memory on X11) and sends the display only the window pixels of the cells
// that changed, so a blink costs a few cells.
// Owns SDL's video subsystem while it lives. Every call on the thread that
// opened it.
class VgaWindow {
 public:
  // Starts SDL video and opens the window; nullptr and the reason in `error`
  // when either fails (no display).
  static std::unique_ptr<VgaWindow> Open(const Cp437Font& font, std::string& error);
  ~VgaWindow();
  VgaWindow(const VgaWindow&) = delete;
  VgaWindow& operator=(const VgaWindow&) = delete;

  // Draws `screen` in `phase` and shows what changed.
  void Draw(const TextScreen& screen, VgaPhase phase);
  // Shows the whole picture again, fitted to the window's size now (after an
  // expose or a resize).
  void Redraw();
  void ToggleFullscreen();

  std::uint32_t window_id() const { return SDL_GetWindowID(window_); }
  // What the window's framebuffer holds, read back (0xFFRRGGBB).
  struct Shown {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  Shown ReadWindow() const;
  // Window pixels sent to the display so far, for tests and benchmarks.
  std::uint64_t pixels_sent() const { return pixels_sent_; }

 private:
  VgaWindow(const Cp437Font& font, SDL_Window* window);
  // The window's framebuffer at its size now; false when SDL has none.
  bool Surface();
  void Send(std::span<const VgaUpdate> updates);

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // owned by the window
  VgaPresenter presenter_;
  std::uint64_t pixels_sent_ = 0;
};

}  // namespace dawn
