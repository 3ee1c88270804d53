/*
 * Runs the window on one thread while the show draws on another. Pictures cross over through Hand,
 * which stores the newest under the mutex and pushes a wake event, and Take, which empties that
 * slot. Run sleeps until an event or the next blink or cursor change, drains the events, then
 * takes the picture and draws if something visible changed. The handed picture and the end flag
 * are the state both threads write, so both are touched only under the mutex.
 */
#include "host/window_loop.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "screen/vga_raster.h"

namespace dawn {
namespace {

using SteadyClock = std::chrono::steady_clock;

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

// The VGA frame count since `start`, at 70 Hz.
std::uint64_t FrameAt(SteadyClock::time_point start, SteadyClock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
  // Multiplied before dividing, so the fraction is cut only at the end: 500,000 microseconds * 70
  // / 1,000,000 is frame 35.
  return static_cast<std::uint64_t>(elapsed) * kVgaFrameHz / 1'000'000;
}

// How long until the picture next changes phase; -1 when it never does.
int MillisecondsToNextPhase(const TextScreen& screen, SteadyClock::time_point start,
                            SteadyClock::time_point now) {
  std::uint64_t period = 0;
  if (ShowsCursor(screen)) {
    period = kVgaCursorHalfPeriodFrames;
  } else if (HasBlinkingCells(screen)) {
    period = kVgaBlinkHalfPeriodFrames;
  } else {
    return -1;
  }
  const std::uint64_t next = (FrameAt(start, now) / period + 1) * period;
  // The division drops the fraction of a microsecond, and the added one makes up for it. Frame 24
  // comes out at 342,857, which FrameAt still counts as 23; at 342,858 it counts 24.
  const auto due = start + std::chrono::microseconds(next * 1'000'000 / kVgaFrameHz + 1);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  // Run takes a negative timeout as no timeout at all, and 0 would return at once, so a change
  // already due still waits 1 ms.
  return static_cast<int>(std::max<long long>(wait, 1));
}

// What the phase change means for this picture: only what it shows counts.
VgaPhase VisiblePhase(const TextScreen& screen, VgaPhase phase) {
  // Phases that nothing on the screen shows are fixed at true, so their changes never make Run
  // draw.
  if (!HasBlinkingCells(screen)) phase.blink_shown = true;
  if (!ShowsCursor(screen)) phase.cursor_shown = true;
  return phase;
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
    // An untaken picture is overwritten: the loop gets the newest, not each one.
    handed_ = screen;
    // Once set, the flag stays set, even if a later Present passes false.
    ended_ = ended_ || ended;
  }
  // Pushed after the picture is stored, so the woken loop finds it there. The event itself carries
  // nothing.
  SDL_Event event{};
  event.type = wake_event_;
  SDL_PushEvent(&event);
}

void WindowLoop::Present(const TextScreen& screen) { Hand(screen, false); }

void WindowLoop::End(const TextScreen& screen) { Hand(screen, true); }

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
  const auto draw = [&](std::uint64_t frame) {
    const VgaPhase phase = VisiblePhase(shown, VgaPhaseAtFrame(frame));
    window_->Draw(shown, phase);
    shown_phase = phase;
    listener.Drawn(*window_, shown, phase, frame);
  };
  bool ended = false;
  while (true) {
    const int timeout_ms =
        have_picture ? MillisecondsToNextPhase(shown, start, SteadyClock::now()) : -1;
    SDL_Event event{};
    bool got =
        timeout_ms < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout_ms) == 1;
    bool redraw = false;
    bool closed = false;
    bool key = false;
    for (; got; got = SDL_PollEvent(&event) == 1) {
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closed = true;
      } else if (event.type == SDL_WINDOWEVENT) {
        redraw = redraw || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        if (TogglesFullscreen(event.key)) {
          window_->ToggleFullscreen();
        } else if (!IsModifier(event.key.keysym.sym)) {
          key = true;
          listener.KeyPressed();
        }
      }
    }
    if (closed && !ended) listener.ClosedDuringShow();
    // The finale stays up until a key or the window's close.
    if (ended && (closed || key)) return;

    const std::uint64_t frame = FrameAt(start, SteadyClock::now());
    // Taken after the key check, so a key that came in the same batch as the end does not dismiss
    // the finale unseen.
    std::optional<TextScreen> next = Take(ended);
    // The show hands its screen before every wait, changed or not.
    const bool changed = next && (!have_picture || !DrawnAlike(*next, shown));
    if (next) {
      // Kept even when it looks the same, as DrawnAlike passes over a hidden cursor's shape.
      shown = *next;
      have_picture = true;
    }
    if (changed) {
      draw(frame);
    } else if (have_picture && VisiblePhase(shown, VgaPhaseAtFrame(frame)) != shown_phase) {
      draw(frame);
    } else if (redraw && have_picture) {
      window_->Redraw();
    }
  }
}

}  // namespace dawn
