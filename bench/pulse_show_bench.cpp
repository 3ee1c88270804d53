// The show through sound servers, each of the benchmark's own under the build
// tree (scripts/pulse-daemon.sh: PulseAudio; scripts/pipewire-daemon.sh:
// PipeWire with WirePlumber and pipewire-pulse): the built program in a
// pseudo-terminal, speaking the server's protocol into a null sink whose
// monitor parec records, while over the same minute a bare SDL2 stream of
// 1024 frames and paplay of the show's own WAV play, each into a sink of its
// own of the same server. Prints each one's CPU as a share of one core and the show's against
// the others', and each picture the music paces, the opening too, against the
// moment its note was heard. Then the show again through SDL's drivers
// (pulseaudio; at PipeWire also pipewire), whose latency is assumed, for the
// same offsets.
//
// Usage: pulse_show_bench [path to dawn-over-ridgeway] [pulseaudio|pipewire]...
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr int kRateHz = dawn::SdlAudio::kRequestedRateHz;
constexpr int kBareFrames = 1024;
// Both scripts' third sink: paplay's, apart from the bare stream's (a sink
// that also plays a low-latency stream wakes paplay twenty times as often).
constexpr const char* kThirdSink = "dawn_null_3";
constexpr int kMonitorLatencyMs = 1;  // as the tests record it: see there
constexpr double kPictureGoalMs = 2.0;
constexpr double kOnsetGoalMs = 3.0;
constexpr double kCpuGoalRatio = 5.0;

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

// `env` with the server's settings and `more`, then `argv`.
std::vector<std::string> WithEnvironment(const Environment& server, const Environment& more,
                                         std::vector<std::string> argv) {
  std::vector<std::string> command = {"env"};
  for (const Environment* list : {&server, &more}) {
    for (const auto& [name, value] : *list) command.push_back(name + "=" + value);
  }
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

// A command's CPU share of one core over its life; nullopt when it failed.
std::optional<double> CpuShareOf(const std::vector<std::string>& command, double seconds,
                                 std::string* output = nullptr) {
  const SteadyTime start = std::chrono::steady_clock::now();
  const auto run = dawn::testing::RunCommand(
      command, std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 60'000));
  if (!run || !run->status.exited || run->status.exit_code != 0) return std::nullopt;
  if (output != nullptr) *output = run->output;
  return CpuSeconds(run->status) / SecondsBetween(start, run->status.when);
}

struct ShowMeasured {
  double cpu_share = 0;
  double cpu_seconds = 0;
  double wall_seconds = 0;
  long wake_ups = 0;
  std::vector<dawn::testing::CueAgainstHeard> cues;
  std::string problem;
  std::size_t heard = 0;
  double worst_onset_ms = 0;
};

// The whole show at `sink`, its monitor recorded; nullopt when it did not
// play to its end.
std::optional<ShowMeasured> PlayShowAt(const std::string& program,
                                       const dawn::testing::PulseSink& sink,
                                       const Environment& server, const Environment& more) {
  dawn::testing::MonitorRecording recording(sink, kRateHz, kMonitorLatencyMs);
  if (!recording.WaitForSamples(5s)) {
    std::printf("parec recorded nothing: %s\n", recording.ParecMessages().c_str());
    return std::nullopt;
  }
  dawn::testing::PtyProgram show;
  show.path = program;
  show.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"},
                      {"SDL_AUDIODRIVER", std::nullopt}, {"PULSE_SINK", sink.name}};
  for (const Environment* list : {&server, &more}) {
    for (const auto& [name, value] : *list) show.environment.emplace_back(name, value);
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
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  if (!status || !status->exited || status->exit_code != 0) return std::nullopt;
  ShowMeasured measured;
  measured.cpu_seconds = CpuSeconds(*status);
  measured.wall_seconds = SecondsBetween(started, status->when);
  measured.cpu_share = measured.cpu_seconds / measured.wall_seconds;
  measured.wake_ups = status->voluntary_switches;
  const auto heard = dawn::testing::FindTones(recording.samples(), kRateHz);
  const auto due = dawn::testing::DueTones(dawn::testing::TheShowModel().music);
  measured.heard = heard.size();
  if (!heard.empty()) {
    measured.worst_onset_ms = dawn::testing::FitOnsets(heard, due).worst_error_seconds * 1000;
  }
  measured.cues = dawn::testing::SunriseCuesAgainstHeard(snapshots, recording, heard, due,
                                                         measured.problem, true);
  return measured;
}

void PrintCues(const std::string& label, const ShowMeasured& show) {
  if (show.cues.empty()) {
    std::printf("%s: picture against the heard note: not measured (%s)\n", label.c_str(),
                show.problem.c_str());
    return;
  }
  const auto [low, high] =
      std::minmax_element(show.cues.begin(), show.cues.end(), [](const auto& a, const auto& b) {
        return a.picture_minus_heard_ms < b.picture_minus_heard_ms;
      });
  const double worst =
      std::max(std::fabs(low->picture_minus_heard_ms), std::fabs(high->picture_minus_heard_ms));
  std::printf(
      "%s: picture minus heard note, the opening and the eight sunrise cues: %+.1f to %+.1f ms, "
      "worst %.1f ms (goal: within %.0f ms, %s)\n",
      label.c_str(), low->picture_minus_heard_ms, high->picture_minus_heard_ms, worst,
      kPictureGoalMs, worst <= kPictureGoalMs ? "met" : "NOT met");
  std::ostringstream each;
  for (const auto& cue : show.cues) each << " " << cue.name << " " << cue.picture_minus_heard_ms;
  std::printf("%s: each (ms):%s\n", label.c_str(), each.str().c_str());
  std::printf("%s: worst tone onset against a fit over all %zu heard tones: %.2f ms (goal: %.0f ms, %s)\n",
              label.c_str(), show.heard, show.worst_onset_ms, kOnsetGoalMs,
              show.worst_onset_ms <= kOnsetGoalMs ? "met" : "NOT met");
}

struct ServerBench {
  const char* name;
  const char* script;
  std::vector<const char*> sdl_drivers;  // the show again through each
};

void BenchServer(const ServerBench& bench, const std::string& program, const std::string& wav) {
  std::string why_not;
  const std::string dir = std::string(DAWN_SERVERS_DIR) + "/bench-" + bench.name;
  auto server =
      dawn::testing::OwnSoundServer::Start(std::string(DAWN_SCRIPTS_DIR) + "/" + bench.script,
                                           dir, why_not);
  if (!server) {
    std::printf("%s: not measured (%s)\n", bench.name, why_not.c_str());
    return;
  }
  const Environment& environment = server->environment();
  std::string info;
  CpuShareOf(WithEnvironment(environment, {}, {"pactl", "info"}), 5, &info);
  for (std::istringstream lines(info); std::getline(lines, info);) {
    if (info.rfind("Server Name", 0) == 0 || info.rfind("Server Version", 0) == 0) {
      std::printf("%s: %s\n", bench.name, info.c_str());
    }
  }
  const double show_seconds = dawn::TicksToSeconds(dawn::testing::TheShowModel().timeline.end_tick);
  const dawn::testing::PulseSink& beside = server->beside_sink();
  // Beside the show, over the same minute: the bare stream and paplay.
  std::optional<double> bare;
  std::optional<double> paplay;
  std::thread bare_thread([&] {
    bare = CpuShareOf(
        WithEnvironment(environment, {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SINK", beside.name}},
                        {std::filesystem::read_symlink("/proc/self/exe"), "--square-tone",
                         std::to_string(kBareFrames), std::to_string(show_seconds)}),
        show_seconds);
  });
  std::thread paplay_thread([&] {
    paplay = CpuShareOf(WithEnvironment(environment, {},
                                        {"paplay", "--server=" + beside.server,
                                         "--device=" + std::string(kThirdSink), wav}),
                        show_seconds);
  });
  const auto show = PlayShowAt(program, server->sink(), environment, {});
  bare_thread.join();
  paplay_thread.join();
  const std::string label = std::string(bench.name);
  if (!show) {
    std::printf("%s: the show did not play to its end\n", label.c_str());
  } else {
    std::printf("%s: show, the server's own client: CPU %.3f%% of one core (%.3f s of %.1f s)\n",
                label.c_str(), 100 * show->cpu_share, show->cpu_seconds, show->wall_seconds);
    std::printf("%s: show, the server's own client: %ld wake-ups (voluntary context switches, all "
                "its threads), %.1f a second\n",
                label.c_str(), show->wake_ups, static_cast<double>(show->wake_ups) / show->wall_seconds);
    if (bare) {
      std::printf("%s: bare SDL2 stream beside it (%d frames, SDL's pulseaudio driver): CPU %.3f%%\n",
                  label.c_str(), kBareFrames, 100 * *bare);
    }
    if (paplay) {
      std::printf("%s: paplay of the show's WAV beside it: CPU %.3f%%\n", label.c_str(),
                  100 * *paplay);
      std::printf("%s: show CPU against paplay's: %.1fx (goal: at most %.0fx, %s)\n",
                  label.c_str(), show->cpu_share / *paplay, kCpuGoalRatio,
                  show->cpu_share / *paplay <= kCpuGoalRatio ? "met" : "NOT met");
    }
    if (bare) {
      std::printf("%s: show CPU against the bare SDL2 stream's: %.2fx\n", label.c_str(),
                  show->cpu_share / *bare);
    }
    PrintCues(label, *show);
  }
  for (const char* driver : bench.sdl_drivers) {
    Environment sdl = {{"SDL_AUDIODRIVER", driver}};
    // SDL's pipewire driver finds the server by its runtime folder.
    if (std::string_view(driver) == "pipewire") sdl.emplace_back("XDG_RUNTIME_DIR", dir + "/runtime");
    const auto through_sdl = PlayShowAt(program, server->sink(), environment, sdl);
    const std::string sdl_label = label + ", through SDL's " + driver + " driver";
    if (!through_sdl) {
      std::printf("%s: the show did not play to its end\n", sdl_label.c_str());
      continue;
    }
    std::printf("%s: CPU %.3f%% of one core\n", sdl_label.c_str(), 100 * through_sdl->cpu_share);
    PrintCues(sdl_label, *through_sdl);
  }
  server->Stop();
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
  std::vector<std::string> chosen(argv + std::min(argc, 2), argv + argc);
  // The show's own WAV, for paplay.
  std::filesystem::create_directories(DAWN_SERVERS_DIR);
  const std::string wav = std::string(DAWN_SERVERS_DIR) + "/bench-show.wav";
  const auto made = dawn::testing::RunCommand({program, "--wav=" + wav}, 60s);
  if (!made || !made->status.exited || made->status.exit_code != 0) {
    std::fprintf(stderr, "pulse_show_bench: %s --wav failed\n", program.c_str());
    return 1;
  }
  const ServerBench benches[] = {
      {"pulseaudio", "pulse-daemon.sh", {"pulseaudio"}},
      {"pipewire", "pipewire-daemon.sh", {"pulseaudio", "pipewire"}},
  };
  for (const ServerBench& bench : benches) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), bench.name) == chosen.end()) {
      continue;
    }
    BenchServer(bench, program, wav);
  }
  std::remove(wav.c_str());
  return 0;
}
