/*
 * Shows text screens in a window and passes its keys and closing on to a listener. Present and End
 * leave the newest screen under a mutex and push an SDL event, so they can be called from a thread
 * other than the one in Run. Run sleeps until an event or the next blink, handles all waiting
 * events, takes the screen left for it and draws only when the picture differs. After End the last
 * screen stays until a key or a close makes Run return.
 */
#include "host/window_loop.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "screen/vga_presenter.h"

namespace dawn {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Keys that do nothing by themselves. Without this the Alt of Alt+Enter would count as a key press
// and end the finale.
bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

bool TogglesFullscreen(const SDL_KeyboardEvent& key) {
  if (key.keysym.sym == SDLK_F11) return true;
  const bool enter = key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER;
  return enter && (key.keysym.mod & KMOD_ALT) != 0;
}

// The moment on the VGA's clock, which starts with the loop.
VgaTime VgaTimeAt(SteadyClock::time_point start, SteadyClock::time_point now) {
  return std::chrono::duration_cast<VgaTime>(now - start);
}

// How long until the picture next changes phase; -1 when it never does.
int MillisecondsToNextPhase(const TextScreen& screen, SteadyClock::time_point start,
                            SteadyClock::time_point now) {
  const VgaTime at = VgaTimeAt(start, now);
  const std::optional<VgaTime> next = NextVgaPhaseChange(screen, at);
  if (!next) return -1;
  // Rounded up, so 12.3 ms waits 13: waking early would find the old phase and wait again. At
  // least 1, as a timeout of 0 would not sleep at all.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - at).count();
  return static_cast<int>(std::max<long long>(wait, 1));
}

// Whether the window shows `a` as it shows `b`: the same screen, and the
// cursor's shape where it shows.
bool DrawnAlike(const TextScreen& a, const TextScreen& b) {
  return SameScreen(a, b) && (!a.cursor_visible() || (a.cursor_start() == b.cursor_start() &&
                                                      a.cursor_stop() == b.cursor_stop()));
}

}  // namespace

std::unique_ptr<WindowLoop> WindowLoop::Open(const Cp437Font& font, std::string& error) {
  std::unique_ptr<VgaWindow> window = VgaWindow::Open(font, error);
  if (!window) return nullptr;
  return std::unique_ptr<WindowLoop>(new WindowLoop(std::move(window), SDL_RegisterEvents(1)));
}

void WindowLoop::Hand(const TextScreen& screen, bool ended) {
  {
    const std::scoped_lock lock(mutex_);
    // Replaces a screen not yet taken, so a slow window skips to the newest one. Once `ended_` is
    // set it stays set.
    handed_ = screen;
    ended_ = ended_ || ended;
  }
  // Pushed after the screen is stored, so the loop finds it when it wakes.
  SDL_Event event{};
  event.type = wake_event_;
  SDL_PushEvent(&event);
}

void WindowLoop::Present(const TextScreen& screen) { Hand(screen, false); }

void WindowLoop::End(const TextScreen& screen) { Hand(screen, true); }

// Empties the slot; nullopt when nothing new was handed over. Screen and `ended` are read under
// one lock, so the last screen and the news that it is the last arrive together.
std::optional<TextScreen> WindowLoop::Take(bool& ended) {
  const std::scoped_lock lock(mutex_);
  ended = ended_;
  return std::exchange(handed_, std::nullopt);
}

void WindowLoop::Run(WindowListener& listener) {
  const SteadyClock::time_point start = SteadyClock::now();
  TextScreen shown;
  bool have_picture = false;
  VgaPhase shown_phase;
  const auto draw = [&](VgaTime at) {
    const VgaPhase phase = VisibleVgaPhase(shown, at);
    window_->Draw(shown, phase);
    shown_phase = phase;
    listener.Drawn(*window_, shown, phase, VgaFrameAt(at));
  };
  bool ended = false;
  while (true) {
    // Without a picture nothing can blink, so it waits for an event without a limit.
    const int timeout_ms =
        have_picture ? MillisecondsToNextPhase(shown, start, SteadyClock::now()) : -1;
    SDL_Event event{};
    bool got =
        timeout_ms < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout_ms) == 1;
    bool redraw = false;
    bool closed = false;
    bool key = false;
    // Empties the queue before drawing, so that a burst of events costs one drawing at most.
    for (; got; got = SDL_PollEvent(&event) == 1) {
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closed = true;
      } else if (event.type == SDL_WINDOWEVENT) {
        redraw = redraw || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        // A fullscreen key is used up here and does not reach the listener or close the finale.
        if (TogglesFullscreen(event.key)) {
          window_->ToggleFullscreen();
        } else if (!IsModifier(event.key.keysym.sym)) {
          key = true;
          listener.KeyPressed();
        }
      }
    }
    // `ended` is still the value from the round before. A key or close that came in together with
    // the last screen therefore does not take it away unseen.
    if (closed && !ended) listener.ClosedDuringShow();
    // The finale stays up until a key or the window's close.
    if (ended && (closed || key)) return;

    const VgaTime at = VgaTimeAt(start, SteadyClock::now());
    std::optional<TextScreen> next = Take(ended);
    // The show hands its screen before every wait, changed or not.
    const bool changed = next && (!have_picture || !DrawnAlike(*next, shown));
    // Kept even when it looks the same, since it may differ in what does not show, such as a
    // hidden cursor's shape.
    if (next) {
      shown = *next;
      have_picture = true;
    }
    if (changed) {
      draw(at);
    } else if (have_picture && VisibleVgaPhase(shown, at) != shown_phase) {
      // The same screen in another phase, such as a blink.
      draw(at);
    } else if (redraw && have_picture) {
      // Nothing new to draw, but the window lost or resized its picture; the listener is not told.
      window_->Redraw();
    }
  }
}

}  // namespace dawn
