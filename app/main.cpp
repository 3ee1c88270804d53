// Dawn Over Ridgeway: reads the command line, wires the terminal (or a window)
// and the sound to the show and runs it once.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings.h"
#include "app/show_sequence.h"
#include "host/window_show.h"
#include "music/deferred_tone_output.h"
#include "music/host_music_services.h"
#include "music/program_end.h"
#include "music/timer_tone_output.h"
#include "screen/terminal.h"
#include "screen/terminal_renderer.h"
#include "screen/terminfo.h"
#include "screen/text_screen.h"

namespace {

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
  options.run_show = [](dawn::TextScreen& screen, dawn::MusicServices& music) {
    dawn::RunShowSequence(screen, music);
  };
  if (settings.mute) {
    options.open_tone_output = [] { return std::make_unique<dawn::TimerToneOutput>(); };
    options.defer_tone_output = false;
  } else {
    options.open_tone_output = dawn::OpenHostToneOutput;
  }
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
  if (settings.window) RunInWindow(settings);

  const char* colorterm = std::getenv("COLORTERM");
  const dawn::TerminalCapabilities capabilities = dawn::DetectCapabilities(
      colorterm != nullptr ? colorterm : "", dawn::TerminfoOffersRep(std::getenv("TERM")),
      settings.colors, settings.repeat);

  dawn::Terminal terminal(capabilities, STDIN_FILENO, STDOUT_FILENO);
  // Before any other thread exists: the audio threads inherit its signal mask.
  terminal.Start();

  dawn::TextScreen screen;
  const auto present = [&] { terminal.Present(screen); };
  std::unique_ptr<dawn::ToneOutput> tone_output;
  if (settings.mute) {
    tone_output = std::make_unique<dawn::TimerToneOutput>();
  } else {
    tone_output = std::make_unique<dawn::DeferredToneOutput>(dawn::OpenHostToneOutput, present);
  }
  dawn::HostMusicServices music(
      std::move(tone_output), STDIN_FILENO,
      {.before_wait = present, .at_end = [&] { terminal.Restore(); }, .exit = dawn::QuickExit});
  terminal.SetSignalHook([&] { music.StopSound(); });

  // The last cue ends the process through EndProgram.
  dawn::RunShowSequence(screen, music);
  return 0;
}
