#include "host/vga_window.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace dawn {
namespace {

constexpr const char* kTitle = "Dawn Over Ridgeway";

// The first 4:3 size that fits the display with room for the window's frame.
std::pair<int, int> StartSize() {
  constexpr std::array<std::pair<int, int>, 3> kSizes{{{1440, 1080}, {1080, 810}, {720, 540}}};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kSizes.back();
  for (const auto& size : kSizes) {
    if (size.first <= usable.w && size.second + 64 <= usable.h) return size;
  }
  return kSizes.back();
}

}  // namespace

std::unique_ptr<VgaWindow> VgaWindow::Open(const Cp437Font& font, std::string& error) {
  // The show keeps the default signal actions: Ctrl-C on the terminal ends it.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Unasked, SDL would fall back to a driver without a screen and show the
  // window nowhere; and trying Wayland without a compositor prints to stderr.
  const bool driver_chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!driver_chosen) {
    if (x11 == nullptr && wayland == nullptr) {
      error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland == nullptr ? "x11"
                                      : x11 == nullptr   ? "wayland"
                                                         : "x11,wayland");
  }
  // The window's own framebuffer, not one kept in a GL texture: a few cells a
  // second need no GPU, and a software GL would cost a hundred MiB and more
  // CPU than the drawing. SDL_FRAMEBUFFER_ACCELERATION in the environment
  // still chooses.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (!driver_chosen && wayland == nullptr) error += " (DISPLAY=" + std::string(x11) + ")";
    return nullptr;
  }
  const auto [width, height] = StartSize();
  SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kVgaWidthPx / 2, kVgaWidthPx * 3 / 8);
  return std::unique_ptr<VgaWindow>(new VgaWindow(font, window));
}

VgaWindow::VgaWindow(const Cp437Font& font, SDL_Window* window)
    : window_(window), presenter_(font) {}

VgaWindow::~VgaWindow() {
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool VgaWindow::Surface() {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window_, &width, &height);
  if (surface_ == nullptr || presenter_.window_width() != width ||
      presenter_.window_height() != height || surface_->w != width || surface_->h != height) {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return false;
    presenter_.SetWindowSize(surface_->w, surface_->h);
  }
  return true;
}

void VgaWindow::Send(std::span<const VgaUpdate> updates) {
  if (updates.empty()) return;
  // Into the framebuffer in its own format (converted only when it differs).
  const std::uint32_t* pixels = presenter_.window_pixels().data();
  const int pitch_px = presenter_.window_width();
  std::vector<SDL_Rect> sdl_rects;
  sdl_rects.reserve(updates.size());
  for (const VgaUpdate& update : updates) {
    const WindowRect& rect = update.window;
    const std::uint32_t* from = pixels + static_cast<std::ptrdiff_t>(rect.y) * pitch_px + rect.x;
    auto* to = static_cast<std::uint8_t*>(surface_->pixels) +
               static_cast<std::ptrdiff_t>(rect.y) * surface_->pitch +
               static_cast<std::ptrdiff_t>(rect.x) * surface_->format->BytesPerPixel;
    SDL_ConvertPixels(rect.width, rect.height, SDL_PIXELFORMAT_ARGB8888, from, pitch_px * 4,
                      surface_->format->format, to, surface_->pitch);
    sdl_rects.push_back({rect.x, rect.y, rect.width, rect.height});
    pixels_sent_ +=
        static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height);
  }
  SDL_UpdateWindowSurfaceRects(window_, sdl_rects.data(), static_cast<int>(sdl_rects.size()));
}

void VgaWindow::Draw(const TextScreen& screen, VgaPhase phase) {
  // Shown only once there is a picture, so the window never opens blank.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0) SDL_ShowWindow(window_);
  if (!Surface()) return;
  Send(presenter_.Present(screen, phase));
}

void VgaWindow::Redraw() {
  if (!Surface()) return;
  Send(presenter_.Redraw());
}

void VgaWindow::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

VgaWindow::Shown VgaWindow::ReadWindow() const {
  Shown shown;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return shown;
  shown.width = surface->w;
  shown.height = surface->h;
  shown.pixels.resize(static_cast<std::size_t>(shown.width) *
                      static_cast<std::size_t>(shown.height));
  SDL_ConvertPixels(shown.width, shown.height, surface->format->format, surface->pixels,
                    surface->pitch, SDL_PIXELFORMAT_ARGB8888, shown.pixels.data(), shown.width * 4);
  for (std::uint32_t& pixel : shown.pixels) pixel |= 0xFF000000u;
  return shown;
}

}  // namespace dawn
