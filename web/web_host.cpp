// The show's host in a web page: the wasm side of web/dawn_page.js. The show
// runs on the page's one thread; its waits yield to the browser through the
// page's timers (ASYNCIFY), and the page's audio callback calls in to
// render the next samples meanwhile. Time is the audio context's own clock,
// as the page reports it; without a sound output, the page's steady clock.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/show_output.h"
#include "app/simulated_show.h"
#include "music/clock.h"
#include "music/note_timer.h"
#include "music/square_synth.h"
#include "screen/psf_font.h"
#include "screen/vga_presenter.h"

// The page's side (web/dawn_page.js puts these on Module).
EM_JS(double, dawn_page_now_seconds, (), { return Module.dawnPage.nowSeconds(); });
EM_JS(int, dawn_page_key_count, (), { return Module.dawnPage.keyCount(); });
EM_JS(void, dawn_page_blit,
      (const std::uint8_t* rgba, int width, int height, const int* updates, int count),
      { Module.dawnPage.blit(rgba, width, height, updates, count); });
EM_JS(void, dawn_page_wake_in, (double ms), { Module.dawnPage.wakeIn(ms); });
EM_JS(void, dawn_page_picture, (int changed), { Module.dawnPage.picture(changed); });
EM_JS(void, dawn_page_sound, (int what), { Module.dawnPage.sound(what); });
EM_JS(void, dawn_page_end, (), { Module.dawnPage.end(); });
// Sleeps `ms`, or (with until_change) until the page next calls into the show.
EM_ASYNC_JS(void, dawn_page_sleep, (double ms, int until_change),
            { await Module.dawnPage.sleep(ms, until_change !== 0); });
EM_JS(double, dawn_page_timers_late_ms, (), { return Module.dawnPage.timersLateMs(); });

namespace dawn {
namespace {

// What dawn_page_sound asks of the page's audio context (dawn_page.js's kSound).
enum class PageSound : int { kStop = 0, kStart = 1, kPause = 2, kResume = 3 };
void AskPage(PageSound what) { dawn_page_sound(static_cast<int>(what)); }

// A wait with no deadline sleeps until the page next calls in (the audio
// callback's render takes entries, and says so only through the timer's
// state; a key; the sound coming or going), or this long, and looks again. A
// take is heard a buffer (21 ms) or more after it is rendered, which leaves
// the show time to wait for that moment.
constexpr double kLookAgainMs = 100;
// A held clock looks again after this long.
constexpr double kHeldLookAgainMs = 8;
// A wait with a deadline sleeps at most this long before it looks again (the
// clock may have changed hands), and spends the last moments before it
// looking at the clock: as long as the page's timers have lately woken late
// (a fraction of a millisecond in chromium; in Firefox, whose clock for pages
// counts whole milliseconds, a millisecond or two), and a step of that clock
// more (dawn_page.js), and a little more.
constexpr double kLongestSleepMs = 20;
constexpr double kSpinMarginMs = 0.5;
constexpr double kLeastSpinMs = 1;
constexpr double kMostSpinMs = 5;
// How much longer than the deadline is away the clock is looked at before it
// counts as held: the audio clock steps by a fraction of a millisecond.
constexpr double kSpinSlackMs = 2;

// The page's times are the audio context's, in seconds.
ShowTime ShowTimeOfSeconds(double seconds) {
  return ShowTime(std::chrono::floor<PitCounts>(Seconds(seconds)));
}

class PageClock final : public Clock {
 public:
  ShowTime Now() override {
    if (render_time_) return *render_time_;
    return ShowTimeOfSeconds(dawn_page_now_seconds());
  }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable&,
                 ShowTime deadline) override {
    lock.unlock();
    SleepToward(deadline);
    lock.lock();
  }
  bool WaitForKeyUntil(ShowTime deadline) override {
    const int keys_before = dawn_page_key_count();
    while (Now() < deadline) {
      if (dawn_page_key_count() != keys_before) return true;
      SleepToward(deadline);
    }
    return dawn_page_key_count() != keys_before;
  }

  // While the audio callback renders, "now" is the moment its buffer is
  // rendered as the context schedules it, not when the page got round to it.
  void SetRenderTime(std::optional<ShowTime> time) { render_time_ = time; }

 private:
  void SleepToward(ShowTime deadline) {
    if (deadline == kNever) {
      dawn_page_sleep(kLookAgainMs, 1);
      return;
    }
    const double left_ms = std::chrono::duration<double, std::milli>(deadline - Now()).count();
    const double spin_ms =
        std::clamp(dawn_page_timers_late_ms() + kSpinMarginMs, kLeastSpinMs, kMostSpinMs);
    if (left_ms >= spin_ms + 1) {
      dawn_page_sleep(std::floor(std::min(left_ms - spin_ms, kLongestSleepMs)), 0);
      return;
    }
    // A held clock (the page hidden) never reaches the deadline: look until
    // the moment it should have, and a little more. Counted from the
    // deadline, not from the spin's start: the page's thread can be held up
    // during the spin while the clock moves on, and a budget of the spin's
    // own then ran out just short of the deadline, which waited a whole look
    // again (8 ms) for its picture.
    const double until_ms = emscripten_get_now() + std::max(left_ms, 0.0) + kSpinSlackMs;
    while (Now() < deadline && emscripten_get_now() < until_ms) {
    }
    if (Now() < deadline) dawn_page_sleep(kHeldLookAgainMs, 0);
  }

  std::optional<ShowTime> render_time_;
};

class Page final : public ShowOutput {
 public:
  PageClock clock;
  NoteTimer timer{clock};
  std::optional<SquareSynth> synth;
  std::vector<float> samples;
  std::string error;

  void Present(const TextScreen& screen) override {
    const bool changed = !SameScreen(screen, shown_);
    shown_ = screen;
    dawn_page_picture(changed ? 1 : 0);
    if (changed) Draw();
  }
  // Asked before each request that finds the music off; the page's stream
  // starts once.
  void StartSound() override {
    if (sound_started_) return;
    sound_started_ = true;
    AskPage(PageSound::kStart);
  }
  void End(const TextScreen& screen) override {
    AskPage(PageSound::kStop);
    shown_ = screen;
    Draw();
    dawn_page_end();
  }

  void Show(const TextScreen& screen) {
    shown_ = screen;
    Draw();
  }
  void UseFont(const Cp437Font& font) {
    presenter_.emplace(font, VgaPixelOrder::kRgbaBytes);
    if (width_px_ > 0) presenter_->SetWindowSize(width_px_, height_px_);
  }
  void Resize(int width_px, int height_px) {
    width_px_ = width_px;
    height_px_ = height_px;
    if (presenter_) presenter_->SetWindowSize(width_px, height_px);
    Draw();
  }
  // Draws what changed since the last draw on the canvas (all of it after a
  // resize), in the phase of the page's clock now, and asks to be woken when
  // that phase next changes: between changes the page does nothing.
  void Draw() {
    if (!presenter_ || !presenter_->has_window()) return;
    const VgaTime now = std::chrono::duration_cast<VgaTime>(
        std::chrono::duration<double, std::milli>(emscripten_get_now()));
    const std::span<const VgaUpdate> updates =
        presenter_->Present(shown_, VisibleVgaPhase(shown_, now));
    // Each as x, y, width, height in the canvas's pixels, then column, row,
    // columns, rows in cells.
    rects_.clear();
    for (const VgaUpdate& update : updates) {
      rects_.insert(rects_.end(), {update.window.x, update.window.y, update.window.width,
                                   update.window.height, update.cells.column, update.cells.row,
                                   update.cells.columns, update.cells.rows});
    }
    if (!updates.empty()) {
      dawn_page_blit(reinterpret_cast<const std::uint8_t*>(presenter_->window_pixels().data()),
                     presenter_->window_width(), presenter_->window_height(), rects_.data(),
                     static_cast<int>(updates.size()));
    }
    const std::optional<VgaTime> next = NextVgaPhaseChange(shown_, now);
    dawn_page_wake_in(
        next ? std::chrono::duration<double, std::milli>(*next - now).count() : -1.0);
  }

 private:
  TextScreen shown_;
  bool sound_started_ = false;
  std::optional<VgaPresenter> presenter_;
  int width_px_ = 0;
  int height_px_ = 0;
  std::vector<int> rects_;
};

Page& ThePage() {
  static Page page;
  return page;
}

}  // namespace
}  // namespace dawn

using dawn::ThePage;

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint8_t* dawn_web_alloc(int bytes) {
  return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
}
EMSCRIPTEN_KEEPALIVE void dawn_web_free(std::uint8_t* bytes) { std::free(bytes); }

// Reads the console font; nullptr, or what is wrong with it.
EMSCRIPTEN_KEEPALIVE const char* dawn_web_load_font(const std::uint8_t* bytes, int size) {
  dawn::Page& page = ThePage();
  const std::optional<dawn::Cp437Font> font =
      dawn::ReadCp437Font({bytes, static_cast<std::size_t>(size)}, page.error);
  if (!font) return page.error.c_str();
  page.UseFont(*font);
  return nullptr;
}

EMSCRIPTEN_KEEPALIVE void dawn_web_show_opening() { ThePage().Show(dawn::OpeningPicture()); }
EMSCRIPTEN_KEEPALIVE void dawn_web_resize(int width_px, int height_px) {
  ThePage().Resize(width_px, height_px);
}
// The moment asked for with dawn_page_wake_in.
EMSCRIPTEN_KEEPALIVE void dawn_web_wake() { ThePage().Draw(); }

// The audio context's stream drives the note timer from now on; a sample is
// heard `latency_samples` after the time its render call is given.
EMSCRIPTEN_KEEPALIVE void dawn_web_use_device(int sample_rate_hz, int latency_samples) {
  ThePage().synth.emplace(sample_rate_hz);
  ThePage().timer.UseDevice(dawn::SampleRate(sample_rate_hz), dawn::Samples(latency_samples));
}
// Renders the next `frames` samples, as if called at `at_seconds` on the show's
// clock; returns where they are.
EMSCRIPTEN_KEEPALIVE const float* dawn_web_render(int frames, double at_seconds) {
  dawn::Page& page = ThePage();
  page.samples.resize(static_cast<std::size_t>(frames));
  if (!page.synth) {
    std::fill(page.samples.begin(), page.samples.end(), 0.0f);
    return page.samples.data();
  }
  page.clock.SetRenderTime(dawn::ShowTimeOfSeconds(at_seconds));
  page.timer.Render(*page.synth, page.samples);
  page.clock.SetRenderTime(std::nullopt);
  return page.samples.data();
}
// No sound output after all: the clock takes over where the stream was.
EMSCRIPTEN_KEEPALIVE void dawn_web_lose_device() { ThePage().timer.LoseDevice(); }
EMSCRIPTEN_KEEPALIVE void dawn_web_hidden(int hidden) {
  dawn::AskPage(hidden != 0 ? dawn::PageSound::kPause : dawn::PageSound::kResume);
}

// Runs the show to its end (asynchronously: its waits yield to the page).
EMSCRIPTEN_KEEPALIVE void dawn_web_run() {
  dawn::Page& page = ThePage();
  dawn::PlayShow(page, page.clock, page.timer);
}

}  // extern "C"

int main() { return 0; }
