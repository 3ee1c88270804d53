// The built program, run whole in a pseudo-terminal: time to the opening
// picture, how far each scene cue falls from the time the music strings give
// (measured from the opening picture), CPU time as a share of wall time, and
// peak memory. Once with no sound device (the fallback clock), once with SDL's
// dummy driver.
//
// Usage: show_run_bench [path to dawn-over-ridgeway]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/simulated_show.h"
#include "testing/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kFrameBegin = "\x1b[?2026h";
constexpr std::string_view kFrameEnd = "\x1b[?2026l";

struct Run {
  std::string label;
  std::string audio_driver;
  std::string disk_file;
  // Only the fallback clock keeps steady-clock time; SDL's dummy driver runs
  // at whatever pace its sleeps give.
  bool measure_cues = false;
  double opening_ms = 0;
  std::vector<double> frame_seconds;  // from the start, at each frame's end
  double cpu_seconds = 0;
  double wall_seconds = 0;
  long max_rss_kib = 0;
  std::optional<dawn::testing::ProcessStatus> status;  // nullopt: killed at the deadline
  std::size_t bytes = 0;
};

// The whole show and its finale's wait, with room to spare: a bench that
// cannot finish must still not hang.
constexpr auto kRunDeadline = std::chrono::minutes(5);

void RunShow(const std::string& program, Run& run) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Close-on-exec from the start: the shows start side by side, on threads.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  char slave_name[128];
  int slave = -1;
  if (grantpt(master) == 0 && unlockpt(master) == 0 &&
      ptsname_r(master, slave_name, sizeof slave_name) == 0) {
    slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (slave < 0 || ioctl(master, TIOCSWINSZ, &size) != 0) {
    if (slave >= 0) close(slave);
    close(master);
    return;
  }
  dawn::testing::ChildOptions options;
  options.argv = {program};
  options.environment = {{"TERM", "xterm-256color"},
                         {"COLORTERM", "truecolor"},
                         {"SDL_AUDIODRIVER", run.audio_driver},
                         {"SDL_DISKAUDIOFILE", run.disk_file}};
  options.terminal_fd = slave;
  options.in = options.out = options.err = dawn::testing::Stream::Terminal();
  options.session = dawn::testing::ChildSession::kSessionWithTerminal;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + kRunDeadline;
  auto child = dawn::testing::ChildProcess::Start(options, dawn::testing::ExecFailure::kExits127);
  close(slave);  // the program's end alone: its going ends the reads (EIO)
  if (!child) {
    close(master);
    return;
  }
  std::string tail;
  bool in_frame = false;
  char buffer[1 << 16];
  while (Clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 200) <= 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    const Clock::time_point now = Clock::now();
    if (got <= 0) break;  // EIO: the program and its terminal are gone
    run.bytes += static_cast<std::size_t>(got);
    tail.append(buffer, static_cast<std::size_t>(got));
    // A frame is what lies between the begin and the end of a synchronized
    // update; the reset at the end also ends one, without a frame.
    std::size_t at = 0;
    while (true) {
      const std::string_view marker = in_frame ? kFrameEnd : kFrameBegin;
      at = tail.find(marker, at);
      if (at == std::string::npos) break;
      at += marker.size();
      if (in_frame) {
        run.frame_seconds.push_back(std::chrono::duration<double>(now - start).count());
      }
      in_frame = !in_frame;
    }
    // Keep what may begin a marker cut in two, never a whole one already counted.
    if (tail.size() >= kFrameEnd.size()) tail.erase(0, tail.size() - (kFrameEnd.size() - 1));
  }
  run.status = child->Wait(deadline);
  if (!run.status) child->Kill();
  run.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  if (run.status) {
    run.cpu_seconds = run.status->user_cpu_seconds + run.status->system_cpu_seconds;
    run.max_rss_kib = run.status->max_rss_kib;
  }
  if (!run.frame_seconds.empty()) run.opening_ms = run.frame_seconds.front() * 1000;
}

void Report(const Run& run, const dawn::PresentedShow& show) {
  const char* label = run.label.c_str();
  if (!run.status) {
    std::printf("%s: the show had not ended %lld s after its start and was killed\n", label,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(kRunDeadline).count()));
  } else if (!run.status->exited || run.status->exit_code != 0) {
    std::printf("%s: the show did not exit 0 (exit code %d, signal %d)\n", label,
                run.status->exit_code, run.status->signal);
  }
  if (run.frame_seconds.empty()) {
    std::printf("%s: no picture was written\n", label);
  } else {
    std::printf("%s: start to opening picture written: %.2f ms\n", label, run.opening_ms);
  }
  std::printf("%s: CPU time over the show: %.3f s of %.1f s wall, %.3f%% of one core\n", label,
              run.cpu_seconds, run.wall_seconds, 100 * run.cpu_seconds / run.wall_seconds);
  std::printf("%s: peak memory (max RSS): %ld KiB\n", label, run.max_rss_kib);
  std::printf("%s: terminal bytes: %zu\n", label, run.bytes);
  if (!run.measure_cues) return;
  if (run.frame_seconds.size() != show.pictures.size()) {
    std::printf("%s: %zu frames written, the show presents %zu pictures\n", label,
                run.frame_seconds.size(), show.pictures.size());
    return;
  }
  // Scene cues SunriseFrame1-8: pictures 1-8, each due at the tick the
  // simulated player gives, counted from the opening picture.
  std::vector<double> errors_ms;
  for (std::size_t i = 1; i <= 8; ++i) {
    const double due = dawn::TicksToSeconds(show.pictures[i].due_tick - show.pictures[0].due_tick);
    const double shown = run.frame_seconds[i] - run.frame_seconds[0];
    errors_ms.push_back(std::abs(shown - due) * 1000);
  }
  std::sort(errors_ms.begin(), errors_ms.end());
  std::printf("%s: scene-cue error, worst: %.2f ms\n", label, errors_ms.back());
  std::printf("%s: scene-cue error, median: %.2f ms\n", label, (errors_ms[3] + errors_ms[4]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "./dawn-over-ridgeway";
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "show_run_bench: no program at %s (pass its path)\n", program.c_str());
    return 1;
  }
  const dawn::PresentedShow show = dawn::PresentShow();
  std::vector<Run> runs(2);
  runs[0].label = "fallback clock (no sound device)";
  runs[0].audio_driver = "disk";
  runs[0].disk_file = "/nonexistent-dawn-bench/audio.raw";
  runs[0].measure_cues = true;
  runs[1].label = "SDL dummy audio driver";
  runs[1].audio_driver = "dummy";
  std::vector<std::thread> threads;
  for (Run& run : runs) threads.emplace_back([&] { RunShow(program, run); });
  for (auto& t : threads) t.join();
  for (const Run& run : runs) Report(run, show);
  return 0;
}
