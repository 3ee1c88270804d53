// Dawn Over Ridgeway: reads the command line, wires the terminal (or a window)
// and the sound to the show and runs it once.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/record_show.h"
#include "app/settings.h"
#include "app/show_sequence.h"
#include "app/terminal_show.h"
#include "app/window_show.h"
#include "host/program_end.h"
#include "host/terminfo.h"
#include "screen/terminal_capabilities.h"

namespace {

// Scene data that do not build: reported before anything else (EX_SOFTWARE).
constexpr int kSceneDataErrorExitStatus = 70;

// --help, --version or a usage error: their text and nothing else.
int Answer(const dawn::ExitNow& answer) {
  std::fputs(answer.out.c_str(), stdout);
  std::fputs(answer.err.c_str(), stderr);
  if (std::fflush(stdout) != 0) {
    std::perror("dawn-over-ridgeway: write error");
    return EXIT_FAILURE;
  }
  return answer.status;
}

// The show in a window: the terminal is left alone, and only a failure to
// start writes to it, one line on stderr.
[[noreturn]] void RunInWindow(const dawn::Settings& settings) {
  dawn::WindowShowOptions options;
  options.mute = settings.mute;
  options.loop = settings.loop;
  options.report_error = [](const std::string& line) {
    std::fprintf(stderr, "dawn-over-ridgeway: %s\n", line.c_str());
  };
  // As at the terminal's end: at once, without static destructors, as SDL's
  // threads may still be winding down.
  options.exit = dawn::QuickExit;
  dawn::QuickExit(dawn::RunWindowShow(options));
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything touches the terminal.
  const dawn::CommandLine command_line =
      dawn::ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
  if (const auto* answer = std::get_if<dawn::ExitNow>(&command_line)) return Answer(*answer);
  const auto& settings = std::get<dawn::Settings>(command_line);
  // Every host draws the same scenes: the first fault in their data, before
  // a file, the terminal or a window is touched.
  if (const auto error = dawn::BuildScenes()) {
    std::fprintf(stderr, "dawn-over-ridgeway: scene data: %s\n", error->c_str());
    return kSceneDataErrorExitStatus;
  }
  // Recording computes the whole show at once: no terminal, no sound device.
  if (!settings.record_path.empty() || !settings.wav_path.empty() ||
      !settings.video_path.empty()) {
    return dawn::RecordShow(settings);
  }
  if (settings.window) RunInWindow(settings);

  auto variable = [](const char* name) -> std::optional<std::string_view> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return value;
  };
  const dawn::TerminalEnvironment environment{.term = variable("TERM"),
                                              .colorterm = variable("COLORTERM"),
                                              .sty = variable("STY"),
                                              .lc_all = variable("LC_ALL"),
                                              .lc_ctype = variable("LC_CTYPE"),
                                              .lang = variable("LANG")};
  const dawn::TerminfoAnswer terminfo = dawn::AskTerminfo(std::getenv("TERM"));
  if (const auto unusable = dawn::UnusableTerminal(environment, terminfo)) {
    std::fprintf(stderr, "dawn-over-ridgeway: %s\n", unusable->c_str());
    return EXIT_FAILURE;
  }
  return dawn::RunTerminalShow({
      .capabilities = dawn::DetectCapabilities(environment, terminfo, settings.colors,
                                               settings.repeat, settings.character_set),
      .mute = settings.mute,
      .audio = {},
      .loop = settings.loop,
  });
}
