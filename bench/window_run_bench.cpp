// The built program with --window on a private Xvfb, the whole show: its CPU
// time as a share of wall time over the show and while the finale waits for a
// key (the cursor blinking), and its peak memory. Compare the first with
// show_run_bench's figure for the terminal.
//
// Usage: window_run_bench [path to dawn-over-ridgeway]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/simulated_show.h"
#include "testing/child_process.h"
#include "testing/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "./dawn-over-ridgeway";
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "window_run_bench: no program at %s (pass its path)\n", program.c_str());
    return 1;
  }
  const dawn::PresentedShow show = dawn::PresentShow();
  const double show_seconds = dawn::TicksToSeconds(show.timeline.end_tick);

  dawn::testing::XvfbServer server(1600, 1200);
  if (!server.started()) {
    std::fprintf(stderr, "window_run_bench: Xvfb did not start\n");
    return 1;
  }
  const Clock::time_point start = Clock::now();
  dawn::testing::ChildOptions options;
  options.argv = {program, "--window"};
  options.environment = {{"DISPLAY", server.display()},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"SDL_AUDIODRIVER", "dummy"}};
  options.in = options.out = options.err = dawn::testing::Stream::Null();
  auto child = dawn::testing::ChildProcess::Start(options, dawn::testing::ExecFailure::kExits127);
  if (!child) {
    std::fprintf(stderr, "window_run_bench: cannot start the program\n");
    return 1;
  }
  dawn::testing::XClient client(server.display());
  const auto window = client.WaitForWindow("Dawn Over Ridgeway", std::chrono::seconds(10));
  if (!window) {
    std::fprintf(stderr, "window_run_bench: no window\n");
    child->Kill();
    return 1;
  }
  std::printf("window: start to the window mapped: %.1f ms\n", SecondsSince(start) * 1000);

  // The show, then a second more: the finale is up by then.
  std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(show_seconds + 1)));
  const double show_cpu = child->CpuSecondsSoFar();
  const double show_wall = SecondsSince(start);
  std::printf("window: CPU time over the show: %.3f s of %.1f s wall, %.3f%% of one core\n",
              show_cpu, show_wall, 100 * show_cpu / show_wall);
  constexpr double kFinaleSeconds = 10;
  std::this_thread::sleep_for(std::chrono::duration<double>(kFinaleSeconds));
  const double finale_cpu = child->CpuSecondsSoFar() - show_cpu;
  std::printf("window: CPU time while the finale waits for a key: %.3f%% of one core\n",
              100 * finale_cpu / kFinaleSeconds);

  dawn::testing::ChildOptions key;
  key.argv = {"xdotool", "windowfocus", "--sync", std::to_string(*window), "key", "space"};
  key.search = dawn::testing::PathSearch::kYes;
  key.environment = {{"DISPLAY", server.display()}};
  const auto typed = dawn::testing::RunToEnd(key, std::chrono::seconds(10));
  if (!typed || !typed->status.exited || typed->status.exit_code != 0) {
    std::fprintf(stderr, "window_run_bench: xdotool failed\n");
  }
  // A key ends it; a bench that cannot type one must still not hang.
  auto status = child->Wait(Clock::now() + std::chrono::seconds(10));
  if (!status) status = child->Kill();
  if (!status || !status->exited || status->exit_code != 0) {
    std::printf("window: the show did not exit 0 after the key (exit code %d, signal %d)\n",
                status ? status->exit_code : -1, status ? status->signal : 0);
  }
  std::printf("window: peak memory (max RSS): %ld KiB\n", status ? status->max_rss_kib : 0L);
  return 0;
}
