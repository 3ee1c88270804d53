// The web page (the build tree's page/site/) in headless chromium and in
// firefox-esr (where it is installed) through the private PulseAudio daemon's
// null sink (started by bench.sh), driven by tests/web/drive_page.mjs. Prints
// the page's files in bytes; for each browser the CPU of its processes over
// the show (from the click; the launch and the load before it apart) and with
// the finale left open, as a share of one core, against the terminal show's
// in the same minutes; and each sunrise picture against the moment its note
// was heard at the sink.
//
// Usage: web_page_bench [PROGRAM]   with the program (bench.sh passes it), the
//                                  terminal show's CPU too
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/simulated_show.h"
#include "testing/heard_show.h"
#include "testing/sound_server.h"
#include "testing/tone_analysis.h"

namespace {

using namespace std::chrono_literals;
using dawn::testing::SteadyTime;

constexpr int kRateHz = 48'000;
constexpr int kMonitorLatencyMs = 1;

// Gives -1 when the file cannot be examined, so a missing page file shows as -1 bytes and the
// bench goes on.
long long FileBytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

}  // namespace

// The terminal show's CPU (user + system) as a share of one core over its
// whole run, its output to /dev/null and its sound through the daemon; a
// negative value when it could not run.
double TerminalShowCpuPercent(const std::string& program) {
  using namespace dawn::testing;
  const auto started = std::chrono::steady_clock::now();
  // bash's `times` prints its children's user and system time on its second line.
  const std::optional<CommandRun> run =
      RunCommand({"bash", "-c", "\"$0\" >/dev/null && times", program}, 180s);
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!run || !run->status.exited || run->status.exit_code != 0) return -1;
  std::istringstream lines(run->output);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  int user_min = 0;
  int system_min = 0;
  double user_s = 0;
  double system_s = 0;
  if (std::sscanf(line.c_str(), "%dm%lfs %dm%lfs", &user_min, &user_s, &system_min, &system_s) != 4) {
    return -1;
  }
  const double cpu_s = user_min * 60 + user_s + system_min * 60 + system_s;
  std::printf("the terminal show's CPU: %.2f s of %.1f s, %.2f%% of one core\n", cpu_s, wall_s,
              100 * cpu_s / wall_s);
  return 100 * cpu_s / wall_s;
}

// One whole show in `browser` (chromium or firefox), the finale then left
// open; 1 if it could not run. `terminal_percent`: the terminal show's CPU.
int BenchIn(const std::string& browser, double terminal_percent) {
  using namespace dawn::testing;
  const std::string site = DAWN_WEB_SITE_DIR;
  std::printf("-- %s\n", browser.c_str());
  std::string why_not;
  const std::optional<PulseSink> sink = FindPulseSink(why_not);
  if (!sink) {
    std::printf("no sink to play the page through: %s\n", why_not.c_str());
    return 1;
  }
  const dawn::PresentedShow show = dawn::PresentShow();
  const std::vector<DueTone> due = DueTones(show.music);
  const double key_at_s = dawn::TicksToSeconds(show.timeline.pause_end_ticks.front()) - 1.5;
  const std::string out = (std::filesystem::temp_directory_path() / "dawn_web_bench").string();
  // The finale is left open this long after the end (the driver reads it).
  setenv("DAWN_WEB_FINALE_MS", "20000", 0);
  std::filesystem::create_directories(out);

  // A null sink hands its monitor what it renders, ahead of its own clock by
  // the latency the monitor asks for: at 1 ms the recording is within a
  // millisecond of what the server counts as heard (at 4 ms, 3 ms early).
  MonitorRecording recording(*sink, kRateHz, kMonitorLatencyMs);
  if (!recording.WaitForSamples(5s)) {
    std::printf("parec recorded nothing: %s\n", recording.ParecMessages().c_str());
    return 1;
  }
  const std::optional<CommandRun> run =
      RunCommand({"env", "DAWN_WEB_BROWSER=" + browser, "node",
                  std::string(DAWN_WEB_TEST_DIR) + "/drive_page.mjs", site, out, "bench",
                  std::to_string(key_at_s)},
                 180s, out + "/drive_page.err");
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  if (!run || !run->status.exited || run->status.exit_code != 0) {
    std::printf("the page's run failed; see %s/drive_page.err\n", out.c_str());
    return 1;
  }
  double wall_s = 0;
  double total_cpu_s = 0;
  double finale_wall_s = 0;
  double finale_cpu_s = 0;
  std::vector<std::pair<SteadyTime, SteadyTime>> pictures;
  std::vector<double> pictures_show_s;  // the page's clock when it presented each
  std::istringstream lines(run->output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "wall_seconds") fields >> wall_s;
    if (key == "finale_wall_seconds") fields >> finale_wall_s;
    if (key == "finale_cpu_seconds") {
      std::string type;
      double seconds = 0;
      fields >> type >> seconds;
      finale_cpu_s += seconds;
      std::printf("CPU of %s's %s process(es) with the finale left open: %.2f s\n",
                  browser.c_str(), type.c_str(), seconds);
    }
    if (key == "load_cpu_seconds") {
      std::string type;
      double seconds = 0;
      fields >> type >> seconds;
      std::printf("CPU of %s's %s process(es) from the launch to the click (not counted): %.2f s\n",
                  browser.c_str(), type.c_str(), seconds);
    }
    if (key == "cpu_seconds") {
      std::string type;
      double seconds = 0;
      fields >> type >> seconds;
      total_cpu_s += seconds;
      std::printf("CPU of %s's %s process(es): %.2f s\n", browser.c_str(), type.c_str(), seconds);
    }
    if (key == "renderer_seconds") {
      std::string what;
      double seconds = 0;
      fields >> what >> seconds;
      std::printf("the page's main thread, %s: %.2f s\n", what.c_str(), seconds);
    }
    if (key == "picture") {
      long long presented = 0;
      long long drawn = 0;
      double show_s = 0;
      fields >> presented >> drawn >> show_s;
      pictures_show_s.push_back(show_s);
      pictures.emplace_back(SteadyTime(std::chrono::nanoseconds(presented)),
                            SteadyTime(std::chrono::nanoseconds(drawn)));
    }
  }
  std::printf("%s's CPU over the show: %.2f s of %.1f s, %.2f%% of one core", browser.c_str(),
              total_cpu_s, wall_s, 100 * total_cpu_s / wall_s);
  if (terminal_percent > 0) {
    std::printf(", %.1fx the terminal show's", 100 * total_cpu_s / wall_s / terminal_percent);
  }
  std::printf("\n%s's CPU with the finale left open: %.2f s of %.1f s, %.2f%% of one core\n",
              browser.c_str(), finale_cpu_s, finale_wall_s,
              finale_wall_s > 0 ? 100 * finale_cpu_s / finale_wall_s : 0.0);
  const std::vector<HeardTone> heard = FindTones(recording.samples(), kRateHz);
  std::printf("tones heard %zu of %zu\n", heard.size(), due.size());
  // Whole tones: each but the last (the show's end cuts it) on its beat by a
  // line through all their onsets, as long as it is due, and none broken by a
  // silence shorter than the ones that part tones.
  const std::size_t whole = std::min(heard.size(), due.size()) - (heard.empty() ? 0 : 1);
  const auto [rate, offset] =
      dawn::testing::FitOnsetLine(std::span(heard).first(whole), std::span(due).first(whole));
  double worst_onset_ms = 0;
  std::size_t worst_onset_tone = 0;
  double worst_length_ms = 0;
  std::size_t worst_tone = 0;
  for (std::size_t i = 0; i < whole; ++i) {
    const double onset_ms =
        (heard[i].onset_seconds - offset - rate * dawn::TicksToSeconds(due[i].tick)) * 1000;
    if (std::abs(onset_ms) > std::abs(worst_onset_ms)) {
      worst_onset_ms = onset_ms;
      worst_onset_tone = i;
    }
    const double length_ms = (heard[i].end_seconds - heard[i].onset_seconds) * 1000 -
                             dawn::TicksToSeconds(due[i].entry.duration_ticks) * 1000;
    if (std::abs(length_ms) > std::abs(worst_length_ms)) {
      worst_length_ms = length_ms;
      worst_tone = i;
    }
  }
  // The end's picture is the last one presented; its tone stops then, and
  // what the browser's output already holds is heard after it.
  if (!heard.empty() && !pictures.empty()) {
    std::printf(
        "%s: the tone the end cuts stops %+.1f ms after the end's picture\n", browser.c_str(),
        (heard.back().end_seconds - recording.SampleAt(pictures.back().first) / kRateHz) * 1000);
  }
  const std::size_t broken = FindTones(recording.samples(), kRateHz, 0.001).size() - heard.size();
  std::printf(
      "%s: the %zu tones before the one the end cuts against the tune, worst onset %+.2f ms "
      "(tone %zu), worst length %+.1f ms (tone %zu); silences of 1-4 ms: %zu\n",
      browser.c_str(), whole, worst_onset_ms, worst_onset_tone, worst_length_ms, worst_tone,
      broken);
  // When the page presented each by its own clock, against the moment it
  // usually stands at past the picture's due tick (its time 0 is the show's
  // start, before the music's): late there, it woke late for its moment.
  std::vector<double> clock_past_due_ms;
  for (std::size_t i = 0; i < 8 && i + 1 < show.pictures.size() && i < pictures.size(); ++i) {
    clock_past_due_ms.push_back(
        (pictures_show_s[i] - dawn::TicksToSeconds(show.pictures[i + 1].due_tick)) * 1000);
  }
  std::vector<double> sorted_past_due = clock_past_due_ms;
  std::sort(sorted_past_due.begin(), sorted_past_due.end());
  const double usual_past_due_ms =
      sorted_past_due.empty() ? 0 : sorted_past_due[sorted_past_due.size() / 2];
  double worst_ms = 0;
  double worst_drawn_ms = 0;
  for (std::size_t i = 0; i < clock_past_due_ms.size(); ++i) {
    const std::optional<double> heard_s = HeardAtTick(heard, due, show.pictures[i + 1].due_tick);
    if (!heard_s) continue;
    const double presented_ms = (recording.SampleAt(pictures[i].first) / kRateHz - *heard_s) * 1000;
    const double drawn_ms = (recording.SampleAt(pictures[i].second) / kRateHz - *heard_s) * 1000;
    std::printf(
        "SunriseFrame%zu presented %+.1f ms, on the canvas %+.1f ms against its note (presented "
        "%+.1f ms from the usual moment by the page's clock)\n",
        i + 1, presented_ms, drawn_ms, clock_past_due_ms[i] - usual_past_due_ms);
    if (std::abs(presented_ms) > std::abs(worst_ms)) worst_ms = presented_ms;
    if (std::abs(drawn_ms) > std::abs(worst_drawn_ms)) worst_drawn_ms = drawn_ms;
  }
  std::printf(
      "%s: pictures against heard notes, worst of 8: presented %+.1f ms, on the canvas %+.1f ms\n",
      browser.c_str(), worst_ms, worst_drawn_ms);
  return 0;
}

int main(int argc, char** argv) {
  const std::string site = DAWN_WEB_SITE_DIR;
  for (const char* file : {"dawn_show.wasm", "dawn_show.js", "dawn_page.js", "dawn_worklet.js",
                           "index.html", "default8x16.psf"}) {
    std::printf("page file %s: %lld bytes\n", file, FileBytes(site + "/" + file));
  }
  // In the same minutes as the page's.
  const double terminal_percent = argc > 1 ? TerminalShowCpuPercent(argv[1]) : -1;
  int status = BenchIn("chromium", terminal_percent);
  struct stat info {};
  if (stat("/usr/bin/firefox-esr", &info) == 0) status |= BenchIn("firefox", terminal_percent);
  return status;
}
