// The show through a sound server: the built program in a pseudo-terminal on
// SDL's pulseaudio driver into the private PulseAudio daemon's null sink
// (scripts/pulse-daemon.sh, started by bench.sh), its monitor recorded with
// parec. Prints the show's CPU as a share of one core beside a bare SDL2
// stream of the show's buffer size playing at the same time into the daemon's
// second null sink (so both meet the same load over the same minute) and the
// ratio of the two; paplay's share playing the recorded audio through the
// show's sink; the sunrise pictures against the moments their notes were
// heard at the sink; and, afterwards, the CPU share of a bare SDL2 stream at
// several buffer sizes.
//
// Usage: pulse_show_bench [path to dawn-over-ridgeway]
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/sdl_audio.h"
#include "testing/heard_show.h"
#include "testing/pty_session.h"
#include "testing/show_model.h"
#include "testing/sound_server.h"
#include "testing/tone_analysis.h"

namespace {

using namespace std::chrono_literals;
using dawn::testing::SteadyTime;

constexpr int kRateHz = dawn::SdlAudio::kRequestedRateHz;
constexpr double kBareStreamSeconds = 10;
// The goal the tests leave to this benchmark (they allow 10 ms, to hold on a
// loaded machine).
constexpr double kPictureGoalMs = 5.0;
constexpr double kOnsetGoalMs = 3.0;

double CpuSeconds(const dawn::testing::ProcessStatus& status) {
  return status.user_cpu_seconds + status.system_cpu_seconds;
}

double SecondsBetween(SteadyTime from, SteadyTime to) {
  return std::chrono::duration<double>(to - from).count();
}

// The child's part: a square tone on SDL's default device for `seconds`, with
// `frames` a buffer. Prints the buffer SDL gave.
int PlaySquareTone(int frames, double seconds) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
    return 1;
  }
  struct Tone {
    double phase = 0;
    double step = 440.0 / kRateHz;
  } tone;
  SDL_AudioSpec desired{};
  desired.freq = kRateHz;
  desired.format = AUDIO_F32SYS;
  desired.channels = 1;
  desired.samples = static_cast<Uint16>(frames);
  desired.userdata = &tone;
  desired.callback = [](void* user, Uint8* stream, int length_bytes) {
    auto* t = static_cast<Tone*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    for (std::size_t i = 0; i < static_cast<std::size_t>(length_bytes) / sizeof(float); ++i) {
      out[i] = t->phase < 0.5 ? 0.2f : -0.2f;
      t->phase += t->step;
      if (t->phase >= 1) t->phase -= 1;
    }
  };
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
  if (device == 0) {
    std::fprintf(stderr, "SDL_OpenAudioDevice: %s\n", SDL_GetError());
    return 1;
  }
  std::printf("%d %s\n", obtained.samples, SDL_GetCurrentAudioDriver());
  std::fflush(stdout);
  SDL_PauseAudioDevice(device, 0);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return 0;
}

struct BareRun {
  int frames_given = 0;
  std::string driver;
  double cpu_share = 0;  // of one core, over the process's life
};

// A bare SDL2 stream on `sink` for `seconds`; nullopt when it did not play.
std::optional<BareRun> BareStream(const dawn::testing::PulseSink& sink, int frames,
                                  double seconds) {
  std::vector<std::string> argv = {"env",
                                   "SDL_AUDIODRIVER=pulseaudio",
                                   "PULSE_SINK=" + sink.name,
                                   "PULSE_SERVER=" + sink.server,
                                   std::filesystem::read_symlink("/proc/self/exe"),
                                   "--square-tone",
                                   std::to_string(frames),
                                   std::to_string(seconds)};
  const SteadyTime start = std::chrono::steady_clock::now();
  const auto run = dawn::testing::RunCommand(
      argv, std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 60'000));
  if (!run || !run->status.exited || run->status.exit_code != 0) return std::nullopt;
  BareRun bare;
  char driver[32] = "";
  std::sscanf(run->output.c_str(), "%d %31s", &bare.frames_given, driver);
  bare.driver = driver;
  bare.cpu_share = CpuSeconds(run->status) / SecondsBetween(start, run->status.when);
  return bare;
}

void PrintBareStream(const dawn::testing::PulseSink& sink, int frames) {
  const auto bare = BareStream(sink, frames, kBareStreamSeconds);
  if (!bare) {
    std::printf("bare SDL2 stream, %d frames: did not play\n", frames);
    return;
  }
  std::printf("bare SDL2 stream (%s), %d frames asked, %d given: %.3f%% of one core\n",
              bare->driver.c_str(), frames, bare->frames_given, 100 * bare->cpu_share);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--square-tone") {
    return PlaySquareTone(std::atoi(argv[2]), std::atof(argv[3]));
  }
  const std::string program = argc > 1 ? argv[1] : "./dawn-over-ridgeway";
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "pulse_show_bench: no program at %s (pass its path)\n", program.c_str());
    return 1;
  }
  std::string why_not;
  const auto sink = dawn::testing::FindPulseSink(why_not);
  if (!sink) {
    std::fprintf(stderr, "pulse_show_bench: %s\n", why_not.c_str());
    return 1;
  }

  // The whole show into the null sink, recorded from its monitor.
  dawn::testing::MonitorRecording recording(*sink, kRateHz);
  if (!recording.WaitForSamples(5s)) {
    std::fprintf(stderr, "pulse_show_bench: parec recorded nothing: %s\n",
                 recording.ParecMessages().c_str());
    return 1;
  }
  dawn::testing::PtyProgram show;
  show.path = program;
  show.environment = {{"TERM", "xterm-256color"},
                      {"COLORTERM", "truecolor"},
                      {"SDL_AUDIODRIVER", "pulseaudio"},
                      {"PULSE_SERVER", sink->server},
                      {"PULSE_SINK", sink->name}};
  // Beside it, as long as the show lasts, a bare stream into the second sink.
  const auto beside = dawn::testing::FindPulseSink(why_not, "DAWN_PULSE_BESIDE_SINK");
  if (!beside)
    std::printf("bare SDL2 stream beside the show: not measured (%s)\n", why_not.c_str());
  const double show_seconds = dawn::TicksToSeconds(dawn::testing::TheShowModel().timeline.end_tick);
  std::optional<BareRun> bare_beside;
  std::thread bare_thread;
  if (beside) {
    bare_thread = std::thread(
        [&] { bare_beside = BareStream(*beside, static_cast<int>(dawn::kHostBufferFrames.count()), show_seconds); });
  }
  std::optional<dawn::testing::ProcessStatus> status;
  std::vector<dawn::testing::ScreenSnapshot> snapshots;
  SteadyTime started;
  {
    dawn::testing::PtySession session(show);
    started = session.start_time();
    status = session.WaitForExit(150s);
    snapshots = session.Snapshots();
  }
  if (bare_thread.joinable()) bare_thread.join();
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  if (!status || !status->exited || status->exit_code != 0) {
    std::printf("pulseaudio: the show did not exit 0\n");
    return 1;
  }
  const double wall = SecondsBetween(started, status->when);
  std::printf("pulseaudio: show CPU time: %.3f s (user %.3f, system %.3f) of %.1f s wall\n",
              CpuSeconds(*status), status->user_cpu_seconds, status->system_cpu_seconds, wall);
  const double show_share = CpuSeconds(*status) / wall;
  std::printf("pulseaudio: show CPU share: %.3f%% of one core\n", 100 * show_share);
  if (bare_beside) {
    std::printf(
        "bare SDL2 stream (%s) beside the show, same daemon, second sink, %d frames given, "
        "%.1f s: %.3f%% of one core\n",
        bare_beside->driver.c_str(), bare_beside->frames_given, show_seconds,
        100 * bare_beside->cpu_share);
    std::printf("pulseaudio: show CPU against the bare stream beside it: %.2fx\n",
                show_share / bare_beside->cpu_share);
  } else if (beside) {
    std::printf("bare SDL2 stream beside the show: did not play\n");
  }

  const std::vector<float>& samples = recording.samples();
  const auto heard = dawn::testing::FindTones(samples, kRateHz);
  const auto due = dawn::testing::DueTones(dawn::testing::TheShowModel().music);
  if (!heard.empty()) {
    const auto fit = dawn::testing::FitOnsets(heard, due);
    const double worst_ms = fit.worst_error_seconds * 1000;
    std::printf(
        "pulseaudio: worst tone onset against a fit over all %zu heard tones: %.2f ms (tone %zu; "
        "goal: within %.0f ms, %s)\n",
        heard.size(), worst_ms, fit.worst_tone, kOnsetGoalMs,
        worst_ms <= kOnsetGoalMs ? "met" : "NOT met");
  }
  std::string problem;
  const auto cues =
      dawn::testing::SunriseCuesAgainstHeard(snapshots, recording, heard, due, problem);
  if (cues.empty()) {
    std::printf("pulseaudio: picture against the heard note: not measured (%s)\n", problem.c_str());
  } else {
    const auto worst = std::max_element(cues.begin(), cues.end(), [](const auto& a, const auto& b) {
      return std::fabs(a.picture_minus_heard_ms) < std::fabs(b.picture_minus_heard_ms);
    });
    const auto [low, high] =
        std::minmax_element(cues.begin(), cues.end(), [](const auto& a, const auto& b) {
          return a.picture_minus_heard_ms < b.picture_minus_heard_ms;
        });
    std::printf(
        "pulseaudio: picture minus heard note, worst of the eight sunrise cues: %+.1f ms "
        "(goal: within %.0f ms, %s)\n",
        worst->picture_minus_heard_ms, kPictureGoalMs,
        std::fabs(worst->picture_minus_heard_ms) <= kPictureGoalMs ? "met" : "NOT met");
    std::printf("pulseaudio: picture minus heard note, sunrise cues from %+.1f to %+.1f ms\n",
                low->picture_minus_heard_ms, high->picture_minus_heard_ms);
  }
  std::printf("pulseaudio: null sink clock against the steady clock: %+.1f ppm fast\n",
              recording.fast_ppm());

  // paplay playing the same audio through the same sink.
  char folder[] = "/tmp/dawn-pulse-bench-XXXXXX";
  if (mkdtemp(folder) != nullptr) {
    const std::string file = std::string(folder) + "/show.raw";
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    const SteadyTime start = std::chrono::steady_clock::now();
    const auto paplay = dawn::testing::RunCommand(
        {"paplay", "--server=" + sink->server, "--device=" + sink->name, "--raw",
         "--format=float32le", "--channels=1", "--rate=" + std::to_string(kRateHz), file},
        150s);
    std::remove(file.c_str());
    rmdir(folder);
    if (paplay && paplay->status.exited && paplay->status.exit_code == 0) {
      const double paplay_wall = SecondsBetween(start, paplay->status.when);
      std::printf("paplay, the show's recorded audio (%.1f s): CPU share: %.3f%% of one core\n",
                  paplay_wall, 100 * CpuSeconds(paplay->status) / paplay_wall);
    } else {
      std::printf("paplay: did not play the recording\n");
    }
  }

  for (int frames : {512, 1024, 2048, 4096}) PrintBareStream(*sink, frames);
  return 0;
}
