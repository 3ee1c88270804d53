// The web page (the build tree's page/site/) in Debian's headless chromium,
// driven by tests/web/drive_page.mjs, its sound recorded at the private
// PulseAudio daemon's null sink. Times are counted in the recording's own
// samples; the page's pictures are put on the same clock by the times
// parec's chunks arrived.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/simulated_show.h"
#include "host/console_font.h"
#include "screen/vga_presenter.h"
#include "screen/vga_raster.h"
#include "screen/vga_scaler.h"
#include "testing/heard_show.h"
#include "testing/sound_server.h"
#include "testing/tone_analysis.h"
#include "tests/e2e/show_run.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kRateHz = 48'000;

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Why the page cannot be tested here, or empty.
std::string WhyNoPage(const std::string& browser) {
  if (browser == "firefox" && !Exists("/usr/bin/firefox-esr")) return "no /usr/bin/firefox-esr";
  if (!Exists(std::string(DAWN_WEB_SITE_DIR) + "/index.html")) {
    return std::string("no page in \"") + DAWN_WEB_SITE_DIR +
           "\": a tree configured with -DDAWN_WEB=ON builds it";
  }
  if (!Exists(std::string(DAWN_WEB_TEST_DIR) + "/node_modules/puppeteer-core")) {
    return std::string("no puppeteer-core in ") + DAWN_WEB_TEST_DIR +
           "/node_modules: scripts/ensure-deps.sh test installs it";
  }
  return {};
}

std::string OutDir(const std::string& name) {
  const std::string dir = TempPath(name);
  std::filesystem::create_directories(dir);
  return dir;
}

struct DriverRun {
  std::multimap<std::string, std::string> facts;
  std::string stderr_text;
  bool ok = false;
  std::string Fact(const std::string& key) const {
    const auto it = facts.find(key);
    return it == facts.end() ? std::string() : it->second;
  }
};

// `browser`: "chromium" or "firefox".
DriverRun Drive(const std::vector<std::string>& arguments, std::chrono::seconds timeout,
                const std::string& browser = "chromium") {
  // The driver gives up 10 s before it would be killed, says where it was
  // and stops its browser and server itself (killed, it would leave them).
  const auto deadline_ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - 10s);
  std::vector<std::string> argv = {"env", "DAWN_WEB_BROWSER=" + browser,
                                   "DAWN_WEB_DEADLINE_MS=" + std::to_string(deadline_ms.count()),
                                   "node",
                                   std::string(DAWN_WEB_TEST_DIR) + "/drive_page.mjs",
                                   DAWN_WEB_SITE_DIR};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::string stderr_path = TempPath("drive_page.err");
  DriverRun run;
  const std::optional<CommandRun> command = RunCommand(argv, timeout, stderr_path);
  std::ifstream err(stderr_path);
  run.stderr_text.assign(std::istreambuf_iterator<char>(err), {});
  std::remove(stderr_path.c_str());
  if (!command) return run;
  run.ok = command->status.exited && command->status.exit_code == 0;
  std::istringstream lines(command->output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    run.facts.emplace(line.substr(0, space), line.substr(space + 1));
  }
  return run;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// How many of the canvas's pixels (RGBA, `width` x `height`) differ from the
// screen as the VGA shows it, scaled to the canvas, in any blink and cursor
// phase.
std::size_t PixelsUnlikeTheScreen(const std::vector<std::uint8_t>& rgba, int width, int height,
                                  const TextScreen& screen, const Cp437Font& font) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (count == 0 || rgba.size() != count * 4) return std::max<std::size_t>(count, 1);
  const VgaScaler scaler(width, height);
  std::vector<std::vector<std::uint32_t>> phases;
  for (const VgaPhase phase : {VgaPhase{true, true}, VgaPhase{true, false}, VgaPhase{false, true},
                               VgaPhase{false, false}}) {
    std::vector<std::uint32_t> picture(kVgaPixelCount);
    RasterizeVga(screen, font, phase, VgaPixels(picture.data(), kVgaPixelCount));
    std::vector<std::uint32_t> scaled(count);
    scaler.Scale(picture, {0, 0, width, height}, scaled.data(), width);
    phases.push_back(std::move(scaled));
  }
  std::size_t unlike = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t argb = 0xFF000000u | static_cast<std::uint32_t>(rgba[4 * i]) << 16 |
                               static_cast<std::uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    if (std::none_of(phases.begin(), phases.end(), [&](const auto& p) { return p[i] == argb; })) {
      ++unlike;
    }
  }
  return unlike;
}

// When the page saw itself hidden and shown again, and the show's time then
// (-1 where it never did).
struct Visibility {
  double hidden_show_s = -1;
  double shown_show_s = -1;
  SteadyTime hidden_at{};
  SteadyTime shown_at{};
};
Visibility SeenHiddenAndShown(const DriverRun& run) {
  Visibility seen;
  for (const auto& [key, value] : run.facts) {
    if (key != "visibility") continue;
    std::istringstream fields(value);
    std::string what;
    long long ns = 0;
    double show_s = 0;
    fields >> what >> ns >> show_s;
    (what == "hidden" ? seen.hidden_show_s : seen.shown_show_s) = show_s;
    (what == "hidden" ? seen.hidden_at : seen.shown_at) = SteadyTime(std::chrono::nanoseconds(ns));
  }
  return seen;
}

// In each browser: Debian's chromium, and firefox-esr where it is installed.
class InBrowser : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(WebPage, InBrowser, ::testing::Values("chromium", "firefox"),
                         [](const auto& info) { return info.param; });

TEST_P(InBrowser, SaysWhatIsWrongInPlaceOfThePictureForEachBadInput) {
  if (const std::string why = WhyNoPage(GetParam()); !why.empty()) GTEST_SKIP() << why;
  const DriverRun run = Drive({OutDir("web-bad-input"), "bad-input"}, 60s, GetParam());
  ASSERT_TRUE(run.ok) << run.stderr_text;
  struct Case {
    const char* name;
    const char* says;  // a part of the message
    bool picture_shown = false;
    bool chromium_only = false;  // touch is emulated over the DevTools protocol only
  };
  const Case cases[] = {
      {"no wasm", "(dawn_show.wasm) is missing"},
      {"damaged wasm", "(dawn_show.wasm) is damaged"},
      {"no font", "(default8x16.psf) is missing"},
      {"damaged font", "(default8x16.psf) is damaged: 256 glyphs"},
      {"no script", "(dawn_show.js) is missing"},
      {"no WebAssembly", "cannot run WebAssembly"},
      {"no Web Audio", "No sound: this browser has no Web Audio. The show plays silently.", true},
      // Chromium lets a page opened as a file fetch nothing; Firefox plays it
      // (on its sound's clock where a sound server answers: without one
      // Firefox's output never starts, where Chromium's falls back to a
      // stand-in).
      {"opened as a file",
       GetParam() == "firefox"
           ? (std::getenv("PULSE_SERVER") != nullptr ? "mode audio" : "mode ")
           : "the page must be served. In the source folder, ./web.sh --serve serves it; "
             "or run a static server in its folder, for example: python3 -m http.server",
       GetParam() == "firefox"},
      {"touch screen", "Tap to start; over the picture: no", true, true},
      {"no audio worklets",
       GetParam() == "firefox" && std::getenv("PULSE_SERVER") == nullptr ? "mode " : "mode audio",
       true},
  };
  std::map<std::string, std::string> shown;
  for (const auto& [key, value] : run.facts) {
    if (key == "case") shown[value.substr(0, value.find('|'))] = value;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.chromium_only && GetParam() != "chromium") continue;
    ASSERT_TRUE(shown.count(c.name)) << "no result for this case";
    const std::string& line = shown[c.name];
    const std::string text = line.substr(line.rfind('|') + 1);
    std::printf("%s: %s\n", c.name, text.c_str());
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(line.find(c.picture_shown ? "|0|" : "|1|"), std::string::npos)
        << (c.picture_shown ? "the picture is hidden: " : "the picture is still shown: ") << line;
  }
}

// Heard tones against the tune's (heard[i] being due[i]): onsets through the
// line that fits them all (the page starts its stream when the audio context
// first calls it), and every tone as long as it is due, but the last where
// the show's end may cut it.
enum class LastTone { kWhole, kMayBeCut };
OnsetLine ExpectTonesOnTheTune(std::span<const HeardTone> heard, std::span<const DueTone> due,
                              double tolerance_s, LastTone last = LastTone::kWhole) {
  const std::size_t n = std::min(heard.size(), due.size());
  const auto [rate, offset] = FitOnsetLine(heard, due);
  double worst = 0;
  std::size_t worst_tone = 0;
  double worst_length = 0;
  std::size_t worst_length_tone = 0;
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    const double error = heard[i].onset_seconds - (offset + rate * TicksToSeconds(due[i].tick));
    if (std::fabs(error) > worst) {
      worst = std::fabs(error);
      worst_tone = i;
    }
    EXPECT_NEAR(error, 0, tolerance_s);
    if (i + 1 < n || last == LastTone::kWhole) {
      const double length_error = heard[i].end_seconds - heard[i].onset_seconds -
                                  TicksToSeconds(due[i].entry.duration_ticks);
      if (std::fabs(length_error) > std::fabs(worst_length)) {
        worst_length = length_error;
        worst_length_tone = i;
      }
      EXPECT_NEAR(length_error, 0, tolerance_s) << "the tone is not as long as it is due";
    }
    if (heard[i].end_seconds - heard[i].onset_seconds > 0.02) {
      EXPECT_NEAR(heard[i].frequency_hz, due[i].entry.frequency_hz,
                  0.01 * due[i].entry.frequency_hz);
    }
  }
  std::printf(
      "tones heard %zu of %zu; fit: rate %+.1f ppm, worst onset error %.3f ms (tone %zu); "
      "worst length against its due one %+.3f ms (tone %zu)\n",
      heard.size(), due.size(), (rate - 1) * 1e6, worst * 1000, worst_tone, worst_length * 1000,
      worst_length_tone);
  EXPECT_NEAR(rate, 1, 1e-3);
  return {rate, offset};
}

// The first rest of the tune at least `seconds` long: from the end of the
// tone before it to the start of the next, in ticks.
std::pair<std::int64_t, std::int64_t> FirstRest(const std::vector<DueTone>& due, double seconds) {
  for (std::size_t i = 0; i + 1 < due.size(); ++i) {
    const std::int64_t end = due[i].tick + due[i].entry.duration_ticks;
    if (TicksToSeconds(due[i + 1].tick - end) >= seconds) return {end, due[i + 1].tick};
  }
  return {0, 0};
}

std::pair<SteadyTime, SteadyTime> NsPair(const std::string& fact) {
  long long first = 0;
  long long second = 0;
  std::istringstream(fact) >> first >> second;
  return {SteadyTime(std::chrono::nanoseconds(first)),
          SteadyTime(std::chrono::nanoseconds(second))};
}

double Ms(SteadyTime::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

// The page is hidden (another tab in front) for a while in the tune's first
// long rest, so a tone the suspended context cuts is not taken for two.
TEST_P(InBrowser,
       ThroughPulseAudioPlaysTheShowOnItsHeardNotesHoldsItWhileHiddenAndAKeyShortensThePause) {
  if (const std::string why = WhyNoPage(GetParam()); !why.empty()) GTEST_SKIP() << why;
  std::string why_not;
  const std::optional<PulseSink> sink = FindPulseSink(why_not);
  if (!sink) GTEST_SKIP() << why_not;
  const PresentedShow show = PresentShow();
  const std::vector<DueTone> due = DueTones(show.music);
  const Cp437Font font = TheConsoleFont();
  ASSERT_FALSE(show.timeline.pause_end_ticks.empty());
  // 1.5 s before the end of the pause before the finale (its first pause).
  const double pause_end_s = TicksToSeconds(show.timeline.pause_end_ticks.front());
  const double key_at_s = pause_end_s - 1.5;
  const auto [rest_begin_tick, rest_end_tick] = FirstRest(due, 1.0);
  ASSERT_LT(rest_begin_tick, rest_end_tick) << "no rest of 1 s in the tune";
  // Well into the rest: under load the show's time and the recording's clock
  // each stand a few tens of ms off, and the tone before must not reach in.
  const double hide_at_s = TicksToSeconds(rest_begin_tick) + 0.15;
  constexpr int kHiddenMs = 2500;

  MonitorRecording recording(*sink, kRateHz);
  ASSERT_TRUE(recording.WaitForSamples(5s))
      << "parec recorded nothing from " << sink->monitor() << ": " << recording.ParecMessages();
  const std::string out = OutDir("web-show");
  const DriverRun run = Drive(
      {out, "show", std::to_string(key_at_s), std::to_string(hide_at_s), std::to_string(kHiddenMs)},
      kShowTimeout, GetParam());
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  ASSERT_TRUE(run.ok) << run.stderr_text;
  EXPECT_EQ(run.Fact("mode"), "audio") << "the page found no sound output";
  EXPECT_EQ(run.Fact("state"), "ended");
  // Nothing logged as an error or a warning, from the load to the show's first second.
  for (const auto& [key, value] : run.facts) {
    if (key == "logged") ADD_FAILURE() << "the browser logged " << value;
  }

  int width = 0;
  int height = 0;
  std::istringstream(run.Fact("canvas_size")) >> width >> height;
  const auto unlike = [&](const std::string& file, const TextScreen& screen) {
    return PixelsUnlikeTheScreen(ReadBytes(out + "/" + file), width, height, screen, font);
  };
  // Before the start: the opening picture, and what to do.
  EXPECT_EQ(run.Fact("start_text_shown"), "1");
  EXPECT_NE(run.Fact("start_text").find("ick or press a key to start"), std::string::npos)
      << run.Fact("start_text");
  EXPECT_EQ(unlike("opening.rgba", show.pictures.front().screen), 0u)
      << "the opening picture, at its cells' VGA colours";

  // Every later picture as the show presents it, in order, and the finale kept.
  // When the show presented each picture, and when the canvas had it.
  // And the show's time the page's clock gave it then.
  std::vector<std::pair<SteadyTime, SteadyTime>> pictures;
  std::vector<double> picture_show_s;
  for (const auto& [key, value] : run.facts) {
    if (key != "picture") continue;
    std::istringstream fields(value);
    long long presented_ns = 0;
    long long drawn_ns = 0;
    double show_s = 0;
    fields >> presented_ns >> drawn_ns >> show_s;
    pictures.emplace_back(SteadyTime(std::chrono::nanoseconds(presented_ns)),
                          SteadyTime(std::chrono::nanoseconds(drawn_ns)));
    picture_show_s.push_back(show_s);
  }
  ASSERT_EQ(pictures.size() + 1, show.pictures.size()) << "pictures presented";
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i + 1));
    EXPECT_EQ(unlike("picture-" + std::to_string(i) + ".rgba", show.pictures[i + 1].screen), 0u);
  }
  EXPECT_EQ(unlike("kept.rgba", show.pictures.back().screen), 0u)
      << "the finale, kept after the end";

  // The finale left open: the page draws nothing but the cells that blink
  // (the cursor's among them), each at most once a phase change of its own.
  {
    VgaPresenter presenter(font);
    presenter.Draw(show.pictures.back().screen, {true, true});
    std::map<std::string, double> moving;  // cell: its phase changes a second
    const double blink_hz = static_cast<double>(kVgaFrameHz) / kVgaBlinkHalfPeriodFrames;
    for (const CellRect& rect : presenter.Draw(show.pictures.back().screen, {false, true})) {
      for (int column = rect.column; column < rect.column + rect.columns; ++column) {
        moving[std::to_string(rect.row + 1) + "," + std::to_string(column + 1)] = blink_hz;
      }
    }
    for (const CellRect& rect : presenter.Draw(show.pictures.back().screen, {false, false})) {
      moving[std::to_string(rect.row + 1) + "," + std::to_string(rect.column + 1)] =
          static_cast<double>(kVgaFrameHz) / kVgaCursorHalfPeriodFrames;
    }
    ASSERT_FALSE(moving.empty()) << "nothing moves in the finale";
    const double open_s = std::stod(run.Fact("finale_wall_seconds"));
    std::map<std::string, int> drawn;
    for (const auto& [key, value] : run.facts) {
      if (key != "finale_cell_drawn") continue;
      std::istringstream fields(value);
      std::string cell;
      int count = 0;
      fields >> cell >> count;
      drawn[cell] = count;
    }
    for (const auto& [cell, count] : drawn) {
      SCOPED_TRACE("cell " + cell);
      std::printf("finale open %.1f s: cell %s drawn %d times\n", open_s, cell.c_str(), count);
      ASSERT_TRUE(moving.count(cell)) << "drawn again, though it does not change";
      EXPECT_LE(count, moving[cell] * open_s + 2);
    }
    for (const auto& [cell, hz] : moving) EXPECT_TRUE(drawn.count(cell)) << cell << " never drawn";
  }

  // The README's picture of the page.
  std::error_code ignored;
  if (GetParam() == "chromium") {
    std::filesystem::copy_file(out + "/page.png", std::string(DAWN_SCREENSHOT_DIR) + "/page.png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  // The tune as the page played it at the sink.
  const std::vector<float>& samples = recording.samples();
  const std::vector<HeardTone> heard = FindTones(samples, kRateHz);
  std::printf(
      "recorded %.3f s; sink clock %+.1f ppm fast; page latency %s samples; output timestamps "
      "taken to say when from the page's %s ms\n",
      static_cast<double>(samples.size()) / kRateHz, recording.fast_ppm(),
      run.Fact("latency_samples").c_str(), run.Fact("stamps_say_when_ms").c_str());
  ASSERT_GT(heard.size(), due.size() / 2) << "tones heard in " << samples.size() << " samples";
  ASSERT_LE(heard.size(), due.size()) << "more tones heard than the tune has";

  // Hidden: the show's time holds (less the moment the context takes to
  // suspend) and the sink is silent; shown again, the tune goes on where it
  // was, every later tone as late as the page was hidden.
  const auto [hide_begin, hidden] = NsPair(run.Fact("hidden_ns"));
  const auto [shown, shown_after] = NsPair(run.Fact("shown_ns"));
  const Visibility visibility = SeenHiddenAndShown(run);
  ASSERT_GE(visibility.hidden_show_s, 0) << "the page never saw itself hidden";
  ASSERT_GE(visibility.shown_show_s, 0) << "the page never saw itself shown again";
  const auto [hidden_show_s, shown_show_s, hidden_at, shown_at] = visibility;
  const double rest_end_s = TicksToSeconds(rest_end_tick);
  std::printf(
      "hidden at %.3f s of the show (the rest ends at %.3f s), shown again at %.3f s "
      "after %.0f ms\n",
      hidden_show_s, rest_end_s, shown_show_s, Ms(shown_at - hidden_at));
  ASSERT_LT(hidden_show_s, rest_end_s - 0.3) << "hidden too late to be in the rest";
  EXPECT_LT(shown_show_s - hidden_show_s, 0.2) << "the show's time went on while hidden";
  // From 0.1 s after the page was hidden: the output may still play what it holds.
  const std::size_t from =
      static_cast<std::size_t>(recording.SampleAt(hidden + std::chrono::milliseconds(100)));
  const std::size_t to =
      std::min(samples.size(), static_cast<std::size_t>(recording.SampleAt(shown)));
  float hidden_peak = 0;
  std::size_t hidden_peak_at = from;
  float peak = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    peak = std::max(peak, std::fabs(samples[i]));
    if (i >= from && i < to && std::fabs(samples[i]) > hidden_peak) {
      hidden_peak = std::fabs(samples[i]);
      hidden_peak_at = i;
    }
  }
  ASSERT_GT(to, from + kRateHz) << "the hidden time is not in the recording";
  std::printf(
      "at the sink while hidden (%.3f s): peak %.5f, %.2f%% of the tune's, %.3f s after it was "
      "hidden\n",
      static_cast<double>(to - from) / kRateHz, hidden_peak, 100.0 * hidden_peak / peak,
      static_cast<double>(hidden_peak_at - from) / kRateHz);
  EXPECT_LT(hidden_peak, 0.01 * peak) << "sound at the sink while the page was hidden";
  const double hidden_sample_s = static_cast<double>(from) / kRateHz;
  const std::size_t before = static_cast<std::size_t>(
      std::count_if(heard.begin(), heard.end(),
                    [&](const HeardTone& tone) { return tone.onset_seconds < hidden_sample_s; }));
  ASSERT_GT(before, 10u);
  ASSERT_LT(before + 10, heard.size());
  const std::span<const HeardTone> heard_all(heard);
  const std::span<const DueTone> due_all(due);
  const OnsetLine fit_before =
      ExpectTonesOnTheTune(heard_all.first(before), due_all.first(before), 0.003);
  const OnsetLine fit_after = ExpectTonesOnTheTune(heard_all.subspan(before),
                                                  due_all.subspan(before, heard.size() - before),
                                                  0.003, LastTone::kMayBeCut);
  const double held_ms = Ms(shown_at - hidden_at) - (shown_show_s - hidden_show_s) * 1000;
  const double later_ms = (fit_after.offset_seconds - fit_before.offset_seconds) * 1000;
  std::printf(
      "the tones after the hidden time %.1f ms later than before; the page held %.1f ms "
      "(%+.1f ms)\n",
      later_ms, held_ms, later_ms - held_ms);
  EXPECT_NEAR(later_ms, held_ms, 250) << "the tune did not go on where it was";

  // The end's picture is the last presented: the tone it cuts stops then,
  // but for what the browser's output already holds (27-38 ms). The stream
  // rendered ahead of it played on 113-143 ms past the end.
  const double cut_after_end_ms =
      (heard.back().end_seconds - recording.SampleAt(pictures.back().first) / kRateHz) * 1000;
  std::printf("the tone the end cuts stops %.1f ms after the end's picture\n", cut_after_end_ms);
  EXPECT_GT(cut_after_end_ms, 0);
  EXPECT_LT(cut_after_end_ms, 80) << "the tone played on past the end";

  // Each sunrise picture when its note is heard (pictures 1-8 after the opening).
  // The page's clock stands the same time past each one's due time (the show's
  // time 0 is its first sound callback) when it presented it on time.
  std::vector<double> clock_past_due_ms;
  for (std::size_t i = 0; i < 8 && i < pictures.size(); ++i) {
    clock_past_due_ms.push_back(
        (picture_show_s[i] - TicksToSeconds(show.pictures[i + 1].due_tick)) * 1000);
  }
  std::vector<double> sorted_past_due = clock_past_due_ms;
  std::sort(sorted_past_due.begin(), sorted_past_due.end());
  const double usual_past_due_ms =
      sorted_past_due.empty() ? 0 : sorted_past_due[sorted_past_due.size() / 2];
  for (std::size_t i = 0; i < 8 && i < pictures.size(); ++i) {
    SCOPED_TRACE("SunriseFrame" + std::to_string(i + 1));
    const std::optional<double> heard_s = HeardAtTick(heard, due, show.pictures[i + 1].due_tick);
    ASSERT_TRUE(heard_s) << "no heard tone at tick " << show.pictures[i + 1].due_tick;
    const double picture_s = recording.SampleAt(pictures[i].first) / kRateHz;
    const double error_ms = (picture_s - *heard_s) * 1000;
    const double drawn_ms =
        std::chrono::duration<double, std::milli>(pictures[i].second - pictures[i].first).count();
    std::printf(
        "SunriseFrame%zu picture minus heard %+.1f ms (on the canvas %.1f ms later; presented "
        "%+.1f ms from the usual moment by the page's clock)\n",
        i + 1, error_ms, drawn_ms, clock_past_due_ms[i] - usual_past_due_ms);
    EXPECT_NEAR(error_ms, 0, 10.0);
  }

  // The key 1.5 s before the pause's end: the finale's first picture follows it.
  const SteadyTime key(std::chrono::nanoseconds(std::stoll(run.Fact("key_ns"))));
  ASSERT_GE(pictures.size(), 9u);
  const double after_key_ms =
      std::chrono::duration<double, std::milli>(pictures[8].first - key).count();
  std::printf("the finale's first picture %.1f ms after the key (due %.0f ms after it)\n",
              after_key_ms, 1500.0);
  EXPECT_GT(after_key_ms, 0);
  EXPECT_LT(after_key_ms, 500) << "the key did not shorten the pause";
}

// The tones heard, in runs apart by silences longer than `seconds`.
std::vector<std::vector<HeardTone>> SplitAtSilences(const std::vector<HeardTone>& heard,
                                                    double seconds) {
  std::vector<std::vector<HeardTone>> runs;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    if (i == 0 || heard[i].onset_seconds - heard[i - 1].end_seconds > seconds) runs.emplace_back();
    runs.back().push_back(heard[i]);
  }
  return runs;
}

// Where the launches of the driver's fresh mode say how each went.
struct Launch {
  std::string mode;
  double ready_to_click_ms = 0;
  double sound_after_ms = 0;
  double sound_back_after_ms = 0;  // after the page was shown again; -1 if never hidden
  std::string notice;
};
std::vector<Launch> Launches(const DriverRun& run) {
  std::vector<Launch> launches;
  for (const auto& [key, value] : run.facts) {
    if (key != "launch") continue;
    std::istringstream fields(value);
    long long click_ns = 0;
    long long end_ns = 0;
    Launch launch;
    fields >> click_ns >> end_ns >> launch.mode >> launch.ready_to_click_ms >>
        launch.sound_after_ms >> launch.sound_back_after_ms;
    std::getline(fields >> std::ws, launch.notice);
    std::printf("launch %zu: clicked %.0f ms after the prompt, its sound ran %.0f ms after the "
                "click; mode %s\n",
                launches.size() + 1, launch.ready_to_click_ms, launch.sound_after_ms,
                launch.mode.c_str());
    launches.push_back(launch);
  }
  return launches;
}

// A browser that has never played sound takes up to seconds to start its
// audio output (here, as at a device of long buffers, about 1.6 s: parec asks
// the sink for its default latency). Clicked the moment the prompt appears,
// each of a few such browsers (a new profile each) plays the tune from its
// first tone, on its beat: the show's time 0 waits for the sound. The
// launches are told apart in the recording by the silence between them.
TEST_P(InBrowser, ThroughPulseAudioFreshBrowsersClickedAtOncePlayTheTuneFromItsFirstTone) {
  if (const std::string why = WhyNoPage(GetParam()); !why.empty()) GTEST_SKIP() << why;
  std::string why_not;
  const std::optional<PulseSink> sink = FindPulseSink(why_not);
  if (!sink) GTEST_SKIP() << why_not;
  const std::vector<DueTone> due = DueTones(PresentShow().music);
  constexpr int kLaunches = 5;
  constexpr double kPlaySeconds = 3;
  constexpr double kBetweenLaunchesSeconds = 0.4;  // no rest of the tune is as long so early
  // The tones that end well inside what each launch plays.
  const std::size_t whole = static_cast<std::size_t>(
      std::count_if(due.begin(), due.end(), [&](const DueTone& tone) {
        return TicksToSeconds(tone.tick + tone.entry.duration_ticks) < kPlaySeconds - 0.3;
      }));
  ASSERT_GE(whole, 4u);

  MonitorRecording recording(*sink, kRateHz, 2000);
  ASSERT_TRUE(recording.WaitForSamples(5s))
      << "parec recorded nothing from " << sink->monitor() << ": " << recording.ParecMessages();
  const DriverRun run = Drive({OutDir("web-fresh"), "fresh", std::to_string(kLaunches),
                               std::to_string(kPlaySeconds)},
                              kShowTimeout, GetParam());
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  ASSERT_TRUE(run.ok) << run.stderr_text;
  const std::vector<Launch> launches = Launches(run);
  for (std::size_t i = 0; i < launches.size(); ++i) {
    SCOPED_TRACE("launch " + std::to_string(i + 1));
    EXPECT_EQ(launches[i].mode, "audio") << "the page says: " << launches[i].notice;
  }
  EXPECT_EQ(launches.size(), static_cast<std::size_t>(kLaunches)) << "launches reported";

  const std::vector<std::vector<HeardTone>> heard_launches =
      SplitAtSilences(FindTones(recording.samples(), kRateHz), kBetweenLaunchesSeconds);
  ASSERT_EQ(heard_launches.size(), static_cast<std::size_t>(kLaunches))
      << "launches heard, apart by " << kBetweenLaunchesSeconds << " s of silence";
  for (std::size_t i = 0; i < heard_launches.size(); ++i) {
    SCOPED_TRACE("launch heard " + std::to_string(i + 1));
    ASSERT_GE(heard_launches[i].size(), whole) << "tones heard";
    ExpectTonesOnTheTune(std::span<const HeardTone>(heard_launches[i]).first(whole),
                         std::span<const DueTone>(due).first(whole), 0.003);
  }
}

// Hidden for long (another tab in front, here 45 s), the page's sound may
// take as long to run again as a fresh browser's first: the show holds until
// it does and goes on with its sound where it was. Hidden in the tune's first
// long rest, so a tone the suspended context cuts is not taken for two, and
// 50 ms after the tone before it ends: a context suspended at once drops what
// its output still holds, and that tone was heard 18 to 29 ms short.
TEST_P(InBrowser, ThroughPulseAudioHiddenForLongGoesOnWithItsSoundWhereItWas) {
  if (const std::string why = WhyNoPage(GetParam()); !why.empty()) GTEST_SKIP() << why;
  std::string why_not;
  const std::optional<PulseSink> sink = FindPulseSink(why_not);
  if (!sink) GTEST_SKIP() << why_not;
  const std::vector<DueTone> due = DueTones(PresentShow().music);
  const auto [rest_begin_tick, rest_end_tick] = FirstRest(due, 1.0);
  ASSERT_LT(rest_begin_tick, rest_end_tick) << "no rest of 1 s in the tune";
  constexpr int kHiddenMs = 45'000;
  const double play_s = TicksToSeconds(rest_end_tick) + 2.5;
  const auto tones_before = [&](double seconds) {
    return static_cast<std::size_t>(std::count_if(due.begin(), due.end(), [&](const DueTone& t) {
      return TicksToSeconds(t.tick + t.entry.duration_ticks) < seconds;
    }));
  };
  const std::size_t before = tones_before(TicksToSeconds(rest_begin_tick) + 0.01);
  const std::size_t whole = tones_before(play_s - 0.3);
  ASSERT_GT(whole, before + 2);

  // parec asks for the sink's default latency, at which a stream starts slowly.
  MonitorRecording recording(*sink, kRateHz, 2000);
  ASSERT_TRUE(recording.WaitForSamples(5s))
      << "parec recorded nothing from " << sink->monitor() << ": " << recording.ParecMessages();
  const DriverRun run =
      Drive({OutDir("web-hidden"), "fresh", "1", std::to_string(play_s),
             std::to_string(TicksToSeconds(rest_begin_tick) + 0.05), std::to_string(kHiddenMs)},
            kShowTimeout, GetParam());
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  ASSERT_TRUE(run.ok) << run.stderr_text;
  const std::vector<Launch> launches = Launches(run);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].mode, "audio") << "the page says: " << launches[0].notice;
  std::printf("shown again, its sound ran %.0f ms later\n", launches[0].sound_back_after_ms);

  const std::vector<std::vector<HeardTone>> runs =
      SplitAtSilences(FindTones(recording.samples(), kRateHz), kHiddenMs / 2000.0);
  ASSERT_EQ(runs.size(), 2u) << "runs of sound apart by more than half the hidden time";
  std::printf("heard %zu tones before the page was hidden, %zu after it\n", runs[0].size(),
              runs[1].size());
  ASSERT_EQ(runs[0].size(), before) << "tones heard before the page was hidden";
  ASSERT_GE(runs[1].size(), whole - before) << "tones heard after it";
  ExpectTonesOnTheTune(runs[0], std::span<const DueTone>(due).first(before), 0.003);
  ExpectTonesOnTheTune(std::span<const HeardTone>(runs[1]).first(whole - before),
                       std::span<const DueTone>(due).subspan(before, whole - before), 0.003);
}

// An audio context that never runs, as with no sound output: after 5 s
// without its sound the page says so and the show starts on the page's own
// clock, at the tune's pace. Hidden for a while (another tab in front), the
// show's time holds. Then a double-click (full screen) counts as one press.
TEST_P(InBrowser, WithNoSoundOutputSaysSoShowsThePicturesAtTheTunesPaceAndADoubleClickIsOnePress) {
  if (const std::string why = WhyNoPage(GetParam()); !why.empty()) GTEST_SKIP() << why;
  const PresentedShow show = PresentShow();
  constexpr std::size_t kPictures = 3;  // after the opening
  constexpr double kSoundWaitMs = 5000;
  constexpr int kHiddenMs = 2000;
  ASSERT_GT(show.pictures.size(), kPictures);
  const double until_s = TicksToSeconds(show.pictures[kPictures].due_tick) + 0.5;
  const double hide_at_s = TicksToSeconds(show.pictures[1].due_tick) + 0.5;
  ASSERT_LT(hide_at_s + 0.5, TicksToSeconds(show.pictures[2].due_tick));
  const DriverRun run = Drive({OutDir("web-silent"), "silent", std::to_string(until_s),
                               std::to_string(hide_at_s), std::to_string(kHiddenMs)},
                              90s, GetParam());
  ASSERT_TRUE(run.ok) << run.stderr_text;
  EXPECT_EQ(run.Fact("mode"), "clock");
  EXPECT_EQ(run.Fact("sample_rate_hz"), "0") << "the audio context called back after all";
  std::printf("the page says: %s\n", run.Fact("notice").c_str());
  EXPECT_EQ(run.Fact("notice_shown"), "1");
  EXPECT_NE(run.Fact("notice").find("No sound"), std::string::npos) << run.Fact("notice");

  std::vector<SteadyTime> pictures;
  for (const auto& [key, value] : run.facts) {
    if (key == "picture") pictures.push_back(NsPair(value).first);
  }
  ASSERT_GE(pictures.size(), kPictures);
  const SteadyTime start(std::chrono::nanoseconds(std::stoll(run.Fact("start_ns"))));
  const double first_due_ms = TicksToSeconds(show.pictures[1].due_tick) * 1000;
  const double first_late_ms = Ms(pictures[0] - start) - first_due_ms;
  std::printf("the first picture %.1f ms later than due from the key that started the show\n",
              first_late_ms);
  EXPECT_GT(first_late_ms, kSoundWaitMs) << "the page's clock took over before its sound could start";
  EXPECT_LT(first_late_ms, kSoundWaitMs + 500);

  // Hidden: the show's time holds, and the pictures after come as much later.
  const Visibility visibility = SeenHiddenAndShown(run);
  ASSERT_GE(visibility.hidden_show_s, 0) << "the page never saw itself hidden";
  ASSERT_GE(visibility.shown_show_s, 0) << "the page never saw itself shown again";
  const auto [hidden_show_s, shown_show_s, hidden_at, shown_at] = visibility;
  std::printf("hidden at %.3f s of the show, shown again at %.3f s after %.0f ms\n", hidden_show_s,
              shown_show_s, Ms(shown_at - hidden_at));
  EXPECT_LT(shown_show_s - hidden_show_s, 0.2) << "the show's time went on while hidden";
  const double held_ms = Ms(shown_at - hidden_at) - (shown_show_s - hidden_show_s) * 1000;
  for (std::size_t i = 1; i < kPictures; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i + 1));
    const double due_ms =
        TicksToSeconds(show.pictures[i + 1].due_tick - show.pictures[1].due_tick) * 1000;
    const double error_ms = Ms(pictures[i] - pictures[0]) - due_ms - held_ms;
    std::printf("picture %zu after the first: %+.1f ms off its due %.0f ms and the %.0f ms held\n",
                i + 1, error_ms, due_ms, held_ms);
    EXPECT_NEAR(error_ms, 0, 30);
  }

  std::printf("a double-click: %s press(es), full screen %s\n",
              run.Fact("keys_by_double_click").c_str(), run.Fact("full_screen").c_str());
  EXPECT_EQ(run.Fact("keys_by_double_click"), "1");
  EXPECT_EQ(run.Fact("full_screen"), "1");
}

}  // namespace
}  // namespace dawn::testing
