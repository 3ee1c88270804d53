#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen/psf_font.h"
#include "screen/text_screen.h"
#include "screen/vga_raster.h"

namespace dawn {

// A window that shows the text screen as the VGA text mode: the 720x400
// picture at 4:3, letterboxed, enlarged by whole multiples nearest-neighbour
// and then stretched the remaining fraction (FitVgaPicture). Owns SDL's video
// subsystem while it lives. Every call on the thread that opened it.
class VgaWindow {
 public:
  // Starts SDL video and opens the window; nullptr and the reason in `error`
  // when either fails (no display).
  static std::unique_ptr<VgaWindow> Open(const Cp437Font& font, std::string& error);
  ~VgaWindow();
  VgaWindow(const VgaWindow&) = delete;
  VgaWindow& operator=(const VgaWindow&) = delete;

  // Draws `screen` in `phase` and shows it.
  void Draw(const TextScreen& screen, VgaPhase phase);
  // Shows the last picture again, fitted to the window's size now (after an
  // expose or a resize).
  void Redraw();
  void ToggleFullscreen();

  std::uint32_t window_id() const { return SDL_GetWindowID(window_); }
  // The 720x400 picture as SDL holds it for the window, read back.
  std::vector<std::uint32_t> ReadPicture();
  std::uint64_t draws() const { return draws_; }

 private:
  VgaWindow(const Cp437Font& font, SDL_Window* window, SDL_Renderer* renderer,
            SDL_Texture* picture);
  bool EnsureEnlarged(int multiple_x, int multiple_y);

  Cp437Font font_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;   // 720x400, drawn from the pixels below
  SDL_Texture* enlarged_ = nullptr;  // the picture at whole multiples
  int enlarged_multiple_x_ = 0;
  int enlarged_multiple_y_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::uint64_t draws_ = 0;
};

}  // namespace dawn
