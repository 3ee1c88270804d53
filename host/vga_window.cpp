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
  // A few whole-picture copies a second need no GPU, and SDL's software
  // renderer avoids loading a GL stack (a hundred MiB with a software GL).
  // SDL_RENDER_DRIVER in the environment still chooses.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (!driver_chosen && wayland == nullptr) error += " (DISPLAY=" + std::string(x11) + ")";
    return nullptr;
  }
  const auto [width, height] = StartSize();
  SDL_Window* window =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* picture =
      renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_TARGET, kVgaWidthPx, kVgaHeightPx)
                          : nullptr;
  if (picture == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
  SDL_SetWindowMinimumSize(window, kVgaWidthPx / 2, kVgaWidthPx * 3 / 8);
  return std::unique_ptr<VgaWindow>(new VgaWindow(font, window, renderer, picture));
}

VgaWindow::VgaWindow(const Cp437Font& font, SDL_Window* window, SDL_Renderer* renderer,
                     SDL_Texture* picture)
    : font_(font),
      window_(window),
      renderer_(renderer),
      picture_(picture),
      pixels_(kVgaPixelCount, 0xFF000000u) {}

VgaWindow::~VgaWindow() {
  if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
  SDL_DestroyTexture(picture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void VgaWindow::Draw(const TextScreen& screen, VgaPhase phase) {
  RasterizeVga(screen, font_, phase, VgaPixels(pixels_.data(), kVgaPixelCount));
  SDL_UpdateTexture(picture_, nullptr, pixels_.data(), kVgaWidthPx * 4);
  ++draws_;
  // Shown only once there is a picture, so the window never opens blank.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0) SDL_ShowWindow(window_);
  Redraw();
}

bool VgaWindow::EnsureEnlarged(int multiple_x, int multiple_y) {
  if (enlarged_ != nullptr && multiple_x == enlarged_multiple_x_ &&
      multiple_y == enlarged_multiple_y_) {
    return true;
  }
  if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
  enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                kVgaWidthPx * multiple_x, kVgaHeightPx * multiple_y);
  if (enlarged_ == nullptr) return false;
  SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  enlarged_multiple_x_ = multiple_x;
  enlarged_multiple_y_ = multiple_y;
  return true;
}

void VgaWindow::Redraw() {
  int output_width = 0;
  int output_height = 0;
  SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
  const VgaViewport viewport = FitVgaPicture(output_width, output_height);
  const SDL_Rect destination{viewport.x, viewport.y, viewport.width, viewport.height};
  // Whole multiples first, nearest-neighbour, so every VGA pixel becomes an
  // even block; the linear stretch that follows only softens block edges.
  SDL_Texture* source = picture_;
  if (EnsureEnlarged(viewport.multiple_x, viewport.multiple_y) &&
      SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = enlarged_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &destination);
  SDL_RenderPresent(renderer_);
}

void VgaWindow::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

std::vector<std::uint32_t> VgaWindow::ReadPicture() {
  std::vector<std::uint32_t> out(kVgaPixelCount);
  if (SDL_SetRenderTarget(renderer_, picture_) != 0 ||
      SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(),
                           kVgaWidthPx * 4) != 0) {
    out.clear();
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  return out;
}

}  // namespace dawn
