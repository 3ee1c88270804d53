/*
 * Runs the show on a thread of its own while the calling thread owns the window. The music
 * services' callbacks copy the show's screen into the mailbox and push an SDL event; the main loop
 * wakes, takes the newest copy and draws it, and in between draws again when blinking text or the
 * cursor changes phase. Keys travel the other way, into the sound's clock. The font and the window
 * must be there before the thread starts, and the normal way out joins the thread before
 * returning.
 */
#include "host/window_show.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "host/host_sound.h"
#include "host/program_end.h"
#include "host/vga_window.h"
#include "music/clocked_music_services.h"
#include "screen/vga_raster.h"

namespace dawn {
namespace {

using SteadyClock = std::chrono::steady_clock;

// What the show's thread hands the main thread.
class Mailbox {
 public:
  explicit Mailbox(std::uint32_t wake_event) : wake_event_(wake_event) {}

  void Present(const TextScreen& screen) {
    {
      const std::scoped_lock lock(mutex_);
      // Replaces a screen not yet taken, so the main thread gets the newest and may skip some.
      screen_ = screen;
    }
    Wake();
  }
  void End(const TextScreen& screen) {
    {
      const std::scoped_lock lock(mutex_);
      // The last picture and the flag change under one lock, so Take never reports the end before
      // that picture has been stored.
      screen_ = screen;
      ended_ = true;
    }
    Wake();
  }
  // The screen presented since the last call, if any.
  std::optional<TextScreen> Take(bool& ended) {
    const std::scoped_lock lock(mutex_);
    ended = ended_;
    return std::exchange(screen_, std::nullopt);
  }

 private:
  void Wake() const {
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
  }

  const std::uint32_t wake_event_;
  std::mutex mutex_;
  std::optional<TextScreen> screen_;
  bool ended_ = false;
};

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
  return static_cast<std::uint64_t>(elapsed) * kVgaFrameHz / 1'000'000;
}

// How long until the picture next changes phase; -1 when it never does.
int MillisecondsToNextPhase(const TextScreen& screen, SteadyClock::time_point start,
                            SteadyClock::time_point now) {
  std::uint64_t period = 0;
  // A screen with both is timed by the cursor alone, so blink changes must fall on cursor changes
  // to be drawn on time.
  if (ShowsCursor(screen)) {
    period = kVgaCursorHalfPeriodFrames;
  } else if (HasBlinkingCells(screen)) {
    period = kVgaBlinkHalfPeriodFrames;
  } else {
    return -1;
  }
  // The next whole multiple, strictly later: with a period of 8, frame 20 gives (2 + 1) * 8 = 24,
  // and frame 24 gives 32.
  const std::uint64_t next = (FrameAt(start, now) / period + 1) * period;
  const auto due = start + std::chrono::microseconds(next * 1'000'000 / kVgaFrameHz + 1);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::max<long long>(wait, 1));
}

// What the phase change means for this picture: only what it shows counts.
VgaPhase VisiblePhase(const TextScreen& screen, VgaPhase phase) {
  if (!HasBlinkingCells(screen)) phase.blink_shown = true;
  if (!ShowsCursor(screen)) phase.cursor_shown = true;
  return phase;
}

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
  std::unique_ptr<VgaWindow> window = VgaWindow::Open(*font, error);
  if (!window) {
    report(error);
    return 1;
  }
  // Registered after Open has started SDL's video and before the thread exists that will push it.
  const std::uint32_t wake_event = SDL_RegisterEvents(1);
  Mailbox mailbox(wake_event);

  // No terminal: keys come from the window alone.
  HostSound sound(-1, options.mute, options.audio);

  // The show's own screen lives on its thread; the main thread sees copies.
  TextScreen screen;
  ClockedMusicServices music(
      sound.clock(), sound.timer(),
      {.before_wait = [&] { mailbox.Present(screen); },
       // The opening picture is up before the device is woken and the music starts.
       .before_start =
           [&] {
             mailbox.Present(screen);
             sound.OpenDeviceOnce();
           },
       // EndProgram ends the show's thread, not the process: the window keeps
       // the finale up, with the cursor shown.
       .at_end =
           [&] {
             sound.StopSound();
             // The cursor is changed on a copy; the show's own screen stays as it was.
             TextScreen last = screen;
             last.Locate(std::nullopt, std::nullopt, 1, TextScreen::kStartCursorStart,
                         TextScreen::kStartCursorStop);
             mailbox.End(last);
           }});
  // From here until the join, screen and music are left to this thread; the loop below works on
  // copies.
  std::thread show([&] { options.run_show(screen, music); });

  const SteadyClock::time_point start = SteadyClock::now();
  const auto phase_now = [&] { return VgaPhaseAtFrame(FrameAt(start, SteadyClock::now())); };
  TextScreen shown;
  bool have_picture = false;
  VgaPhase shown_phase;
  const auto draw = [&](VgaPhase phase) {
    window->Draw(shown, phase);
    shown_phase = phase;
    if (options.after_draw) options.after_draw(*window, shown, phase);
  };
  bool ended = false;
  while (true) {
    // Without a picture there is no phase to wait for, and only an event ends the wait.
    const int timeout_ms =
        have_picture ? MillisecondsToNextPhase(shown, start, SteadyClock::now()) : -1;
    SDL_Event event{};
    bool got =
        timeout_ms < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout_ms) == 1;
    bool redraw = false;
    bool closed = false;
    bool key = false;
    // The whole queue is drained before the mailbox is looked at, so a burst of wake events costs
    // one picture.
    for (; got; got = SDL_PollEvent(&event) == 1) {
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closed = true;
      } else if (event.type == SDL_WINDOWEVENT) {
        redraw = redraw || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        if (TogglesFullscreen(event.key)) {
          window->ToggleFullscreen();
        } else if (!IsModifier(event.key.keysym.sym)) {
          key = true;
          sound.clock().PressKey();
        }
      }
    }
    // Reached only before the end has been seen; the show's thread may still be running, so this
    // path does not join it.
    if (closed && !ended) {
      sound.StopSound();
      QuickExit(kWindowClosedExitStatus);
    }
    // The finale stays up until a key or the window's close.
    if (ended && (closed || key)) break;

    // Sets ended after the key check above, so a key from before the finale was taken does not
    // close it. Each screen taken is drawn, changed or not; Draw compares the cells itself.
    if (std::optional<TextScreen> next = mailbox.Take(ended)) {
      shown = *next;
      have_picture = true;
      draw(VisiblePhase(shown, phase_now()));
    } else if (have_picture && VisiblePhase(shown, phase_now()) != shown_phase) {
      draw(VisiblePhase(shown, phase_now()));
    } else if (redraw && have_picture) {
      window->Redraw();
    }
  }
  // The thread uses locals of this function by reference, so they must outlive it.
  show.join();
  if (options.exit) options.exit(0);
  return 0;
}

}  // namespace dawn
