/*
 * Computes the recordings the settings ask for and writes them one after another: cast, WAV,
 * video. RecordShow runs the simulated show once and uses that result for the cast and the video,
 * while the sound samples come from ShowSamples. Write and Video report their own failures on
 * stderr, so RecordShow only combines the results into an exit status.
 */
#include "app/record_show.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "app/cast_file.h"
#include "app/simulated_show.h"
#include "app/video.h"
#include "app/wav_file.h"
#include "host/console_font.h"
#include "host/file_output.h"
#include "host/video_encoder.h"

namespace dawn {
namespace {

// The optional holds the reason for a failure, so an empty one means success. Only the exact path
// "-" means standard output.
bool Write(const std::string& path, std::string_view bytes) {
  const std::optional<std::string> failure =
      path == "-" ? WriteAllTo(STDOUT_FILENO, bytes) : WriteFileAtomically(path, bytes);
  if (!failure) return true;
  const std::string shown = path == "-" ? "standard output" : "'" + path + "'";
  std::fprintf(stderr, "dawn-over-ridgeway: cannot write %s: %s\n", shown.c_str(),
               failure->c_str());
  return false;
}

// "frame=  912 of 1863 time=00:00:30.40 fps= 450 speed=15.0x", rewritten in
// place on a terminal about four times a second, as encoders show it, and
// ended with a newline.
class ProgressLine {
 public:
  ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}

  // Prints at most once in 250 ms, except that the last frame is shown regardless, as it also ends
  // the line.
  void Update(const VideoProgress& progress) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    const bool last = progress.frames_done == progress.frame_count;
    if (!last && now < next_) return;
    next_ = now + std::chrono::milliseconds(250);
    const double elapsed = Seconds(now - start_).count();
    const VideoFrames done(progress.frames_done);
    // Floored, so the time never runs ahead: 912 frames at 30 a second are 3040 centiseconds,
    // split below into 00:00:30.40.
    const long long centiseconds =
        std::chrono::floor<std::chrono::duration<long long, std::centi>>(done).count();
    const double fps = elapsed > 0 ? static_cast<double>(progress.frames_done) / elapsed : 0;
    const double speed = elapsed > 0 ? Seconds(done).count() / elapsed : 0;
    std::fprintf(stderr,
                 "\rframe=%5lld of %lld time=%02lld:%02lld:%02lld.%02lld fps=%4.0f speed=%4.1fx%s",
                 static_cast<long long>(progress.frames_done),
                 static_cast<long long>(progress.frame_count), centiseconds / 360'000,
                 centiseconds / 6'000 % 60, centiseconds / 100 % 60, centiseconds % 100, fps, speed,
                 last ? "\n" : "");
    std::fflush(stderr);
  }

 private:
  const bool shown_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // Declared after start_, which must be initialised first; starting equal to it lets the first
  // update print at once.
  std::chrono::steady_clock::time_point next_ = start_;
};

// Returns the finished file's bytes, or nothing after reporting why. The font is loaded first, so
// a missing one costs no sound rendering.
std::optional<std::string> Video(const PresentedShow& show) {
  std::string error;
  const std::optional<Cp437Font> font = LoadConsoleFont(DefaultConsoleFontPaths(), error);
  if (!font) {
    std::fprintf(stderr, "dawn-over-ridgeway: %s\n", error.c_str());
    return std::nullopt;
  }
  const std::vector<std::int16_t> samples = ShowSamples(kWavSampleRate);
  ProgressLine line;
  std::optional<std::string> file =
      VideoFile(show, samples, kWavSampleRate, *font,
                [&](const VideoProgress& progress) { line.Update(progress); }, error);
  if (!file) std::fprintf(stderr, "dawn-over-ridgeway: cannot make the video: %s\n", error.c_str());
  return file;
}

}  // namespace

TerminalCapabilities RecordingCapabilities(const Settings& settings) {
  // As on the terminal the cast's header names: xterm-256color, which offers
  // REP, with COLORTERM=truecolor for --colors=auto.
  return DetectCapabilities("truecolor", true, settings.colors, settings.repeat);
}

int RecordShow(const Settings& settings) {
  // Checked before the show is computed, so no other requested file is written when the video
  // module does not load.
  if (std::string error; !settings.video_path.empty() && !LoadVideoModule(error)) {
    std::fprintf(stderr, "dawn-over-ridgeway: %s\n", error.c_str());
    return kNoVideoExitStatus;
  }
  const PresentedShow show = PresentShow();
  bool written = true;
  if (!settings.record_path.empty()) {
    const TerminalCapabilities capabilities = RecordingCapabilities(settings);
    const std::string cast =
        CastText(CastEvents(show, capabilities), CastTerminalFor(capabilities));
    // Write stands on the left of &&, so it runs even after an earlier failure, which written
    // still remembers.
    written = Write(settings.record_path, cast) && written;
  }
  if (!settings.wav_path.empty()) {
    const std::vector<std::int16_t> samples = ShowSamples(kWavSampleRate);
    written = Write(settings.wav_path, WavFile(samples, kWavSampleRate.hz())) && written;
  }
  if (!settings.video_path.empty()) {
    const std::optional<std::string> video = Video(show);
    // Without a video Write is skipped, leaving any existing file alone, and the status becomes 1.
    written = video && Write(settings.video_path, *video) && written;
  }
  return written ? 0 : 1;
}

}  // namespace dawn
