// Prints the time to make each recording: in the process (the show under
// simulated time, then the file's bytes) and as the built program writing
// both files, given its path as the first argument.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/cast_file.h"
#include "app/record_show.h"
#include "app/simulated_show.h"
#include "app/wav_file.h"
#include "testing/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The median of `runs` timings of `work`, in milliseconds.
double MedianMs(int runs, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const dawn::TerminalCapabilities truecolor{.color_mode = dawn::ColorMode::kTrueColor,
                                             .repeat = dawn::RepeatPolicy::kAfterAscii};
  std::size_t cast_bytes = 0;
  std::size_t wav_bytes = 0;
  const double cast_ms = MedianMs(21, [&] {
    const dawn::PresentedShow show = dawn::PresentShow();
    cast_bytes =
        dawn::CastText(dawn::CastEvents(show, truecolor), dawn::CastTerminalFor(truecolor)).size();
  });
  const double wav_ms = MedianMs(11, [&] {
    wav_bytes =
        dawn::WavFile(dawn::ShowSamples(dawn::kWavSampleRate), dawn::kWavSampleRate.hz()).size();
  });
  std::printf("cast_make_ms %.2f\n", cast_ms);
  std::printf("wav_make_ms %.2f\n", wav_ms);
  std::printf("cast_bytes %zu\n", cast_bytes);
  std::printf("wav_bytes %zu\n", wav_bytes);

  if (argc < 2) return 0;
  char folder[] = "/tmp/dawn_record_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string cast_path = std::string(folder) + "/show.cast";
  const std::string wav_path = std::string(folder) + "/tune.wav";
  bool failed = false;
  const auto run = [&](std::vector<std::string> arguments) {
    dawn::testing::ChildOptions options;
    options.argv = std::move(arguments);
    options.argv.insert(options.argv.begin(), argv[1]);
    auto child = dawn::testing::ChildProcess::Start(options);
    // Far beyond a recording's few hundred ms: a bench that cannot finish must still not hang.
    const auto status =
        child ? child->Wait(std::chrono::steady_clock::now() + std::chrono::seconds(60))
              : std::nullopt;
    if (!status || !status->exited || status->exit_code != 0) failed = true;
  };
  std::printf("program_record_ms %.2f\n", MedianMs(11, [&] { run({"--record", cast_path}); }));
  std::printf("program_wav_ms %.2f\n", MedianMs(11, [&] { run({"--wav", wav_path}); }));
  std::printf("program_record_and_wav_ms %.2f\n", MedianMs(11, [&] {
                run({"--record", cast_path, "--wav", wav_path});
              }));
  std::remove(cast_path.c_str());
  std::remove(wav_path.c_str());
  rmdir(folder);
  if (failed) std::fprintf(stderr, "record_bench: the program failed\n");
  return failed ? 1 : 0;
}
