#include "app/record_show.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/cast_file.h"
#include "app/simulated_show.h"
#include "app/wav_file.h"
#include "host/file_output.h"

namespace dawn {
namespace {

bool Write(const std::string& path, std::string_view bytes) {
  const std::optional<std::string> failure =
      path == "-" ? WriteAllTo(STDOUT_FILENO, bytes) : WriteFileAtomically(path, bytes);
  if (!failure) return true;
  const std::string shown = path == "-" ? "standard output" : "'" + path + "'";
  std::fprintf(stderr, "dawn-over-ridgeway: cannot write %s: %s\n", shown.c_str(),
               failure->c_str());
  return false;
}

}  // namespace

TerminalCapabilities RecordingCapabilities(const Settings& settings) {
  // As on the terminal the cast's header names: xterm-256color, which offers
  // REP, with COLORTERM=truecolor for --colors=auto.
  return DetectCapabilities("truecolor", true, settings.colors, settings.repeat);
}

int RecordShow(const Settings& settings) {
  const PresentedShow show = PresentShow();
  bool written = true;
  if (!settings.record_path.empty()) {
    const TerminalCapabilities capabilities = RecordingCapabilities(settings);
    const std::string cast =
        CastText(CastEvents(show, capabilities), CastTerminalFor(capabilities));
    written = Write(settings.record_path, cast) && written;
  }
  if (!settings.wav_path.empty()) {
    const std::vector<std::int16_t> samples = ShowSamples(kWavSampleRate);
    written = Write(settings.wav_path, WavFile(samples, kWavSampleRate.hz())) && written;
  }
  return written ? 0 : 1;
}

}  // namespace dawn
