// Prints how long the built program (its path the first argument) takes to
// write the show as a video, against the show's own length, and whether two
// videos are the same bytes. The goal: at most a tenth of the show's length.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/simulated_show.h"
#include "testing/child_process.h"
#include "testing/recording_files.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: video_bench PROGRAM [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char folder[] = "/tmp/dawn_video_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string path = std::string(folder) + "/show.mp4";

  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  std::string first;
  bool same = true;
  for (int i = 0; i < runs; ++i) {
    dawn::testing::ChildOptions options;
    options.argv = {argv[1], "--video", path};
    const auto start = std::chrono::steady_clock::now();
    auto child = dawn::testing::ChildProcess::Start(options);
    // Far beyond the goal's few seconds: a bench that cannot finish must still not hang.
    const auto status = child ? child->Wait(start + std::chrono::seconds(120)) : std::nullopt;
    if (!status || !status->exited || status->exit_code != 0) {
      std::fprintf(stderr, "video_bench: the program failed\n");
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(status->when - start).count());
    cpu_seconds.push_back(status->user_cpu_seconds + status->system_cpu_seconds);
    const std::string bytes = dawn::testing::ReadWholeFile(path);
    if (i == 0) first = bytes;
    same = same && bytes == first;
  }
  std::remove(path.c_str());
  rmdir(folder);

  std::sort(seconds.begin(), seconds.end());
  std::sort(cpu_seconds.begin(), cpu_seconds.end());
  const double median = seconds[seconds.size() / 2];
  const double show =
      static_cast<double>(dawn::ShowEndMicroseconds(dawn::PresentShow().timeline)) / 1e6;
  std::printf("show_seconds %.3f\n", show);
  std::printf("runs %d\n", runs);
  std::printf("video_wall_seconds_median %.3f\n", median);
  std::printf("video_wall_seconds_worst %.3f\n", seconds.back());
  std::printf("video_cpu_seconds_median %.3f\n", cpu_seconds[cpu_seconds.size() / 2]);
  std::printf("video_share_of_show %.4f (goal at most 0.1)\n", median / show);
  std::printf("video_bytes %zu\n", first.size());
  std::printf("video_same_bytes_every_run %s\n", same ? "yes" : "no");
  return same && median <= show / 10 ? 0 : 1;
}
