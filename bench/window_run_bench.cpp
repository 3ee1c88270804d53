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

#include "app/presented_show.h"
#include "testing/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// User plus system CPU seconds of a running process, from /proc.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  // Fields 3 onwards; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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
  const pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(program.c_str(), program.c_str(), "--window", static_cast<char*>(nullptr));
    _exit(127);
  }
  dawn::testing::XClient client(server.display());
  const auto window = client.WaitForWindow("Dawn Over Ridgeway", std::chrono::seconds(10));
  if (!window) {
    std::fprintf(stderr, "window_run_bench: no window\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 1;
  }
  std::printf("window: start to the window mapped: %.1f ms\n", SecondsSince(start) * 1000);

  // The show, then a second more: the finale is up by then.
  std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(show_seconds + 1)));
  const double show_cpu = CpuSeconds(child);
  const double show_wall = SecondsSince(start);
  std::printf("window: CPU time over the show: %.3f s of %.1f s wall, %.3f%% of one core\n",
              show_cpu, show_wall, 100 * show_cpu / show_wall);
  constexpr double kFinaleSeconds = 10;
  std::this_thread::sleep_for(std::chrono::duration<double>(kFinaleSeconds));
  const double finale_cpu = CpuSeconds(child) - show_cpu;
  std::printf("window: CPU time while the finale waits for a key: %.3f%% of one core\n",
              100 * finale_cpu / kFinaleSeconds);

  const std::string key = "DISPLAY=" + server.display() + " xdotool windowfocus --sync " +
                          std::to_string(*window) + " key space";
  if (std::system(key.c_str()) != 0) std::fprintf(stderr, "window_run_bench: xdotool failed\n");
  int status = 0;
  rusage usage{};
  // A key ends it; a bench that cannot type one must still not hang.
  const Clock::time_point key_at = Clock::now();
  while (wait4(child, &status, WNOHANG, &usage) == 0) {
    if (SecondsSince(key_at) > 10) {
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("window: the show did not exit 0 after the key (wait status %#x)\n", status);
  }
  std::printf("window: peak memory (max RSS): %ld KiB\n", usage.ru_maxrss);
  return 0;
}
