// The built program's --video: the file as ffprobe sees it, its frames and
// its sound decoded back by ffmpeg against the model, and chromium's <video>
// playing it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "host/video_encoder.h"
#include "music/time_units.h"
#include "screen/vga_raster.h"
#include "testing/child_process.h"
#include "testing/heard_show.h"
#include "testing/pty_session.h"
#include "testing/recording_files.h"
#include "testing/show_model.h"
#include "testing/terminal_modes.h"
#include "testing/tone_analysis.h"
#include "testing/video_frames.h"
#include "tests/e2e/show_run.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kFps = 30;
constexpr int kRateHz = 48'000;
constexpr std::size_t kFrameBytes = kYuv420FrameBytes;

using Frames = std::chrono::duration<std::int64_t, std::ratio<1, kFps>>;
using VgaFrames = std::chrono::duration<std::int64_t, std::ratio<1, kVgaFrameHz>>;

// The first frame at or after music tick `tick`.
std::int64_t FirstFrameAtOrAfter(std::int64_t tick) {
  return std::chrono::ceil<Frames>(MusicTicks(tick)).count();
}

double SecondsOfFrame(std::int64_t frame) { return Seconds(Frames(frame)).count(); }

// The show's end as the recordings have it: EndProgram, then the 10 ms fade.
double ShowEndSeconds() { return TicksToSeconds(TheShowModel().timeline.end_tick) + 0.010; }

std::string Folder(const std::string& name) {
  const std::string dir = TempPath(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct Made {
  std::optional<CommandRun> run;
  std::string err;
};

// The program with no terminal: stdout to a pipe, stderr to a file.
Made RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                const std::string& program = DAWN_PROGRAM_PATH) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Made made;
  const std::string err = folder + "/stderr";
  made.run = RunCommand(argv, 120s, err);
  made.err = ReadWholeFile(err);
  fs::remove(err);
  return made;
}

// The video, made once per run of the test binary, removed at its end.
struct MadeVideo {
  std::string folder = Folder("video");
  std::string file = folder + "/show.mp4";
  MadeVideo() {
    const Made made = RunProgram({"--video", file}, folder);
    if (!made.run || !made.run->status.exited || made.run->status.exit_code != 0) {
      ADD_FAILURE() << "--video failed: " << made.err;
    }
  }
  ~MadeVideo() { fs::remove_all(folder); }
};

const std::string& TheVideo() {
  static const MadeVideo video;
  return video.file;
}

// ffprobe's streams and format: "video.codec_name" -> "h264", "format.duration" -> ...
std::map<std::string, std::string> Probe(const std::string& file) {
  const auto run = RunCommand({"ffprobe", "-v", "error", "-show_entries",
                               "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,"
                               "avg_frame_rate,nb_frames,sample_rate,channels:format=duration,"
                               "format_name",
                               "-of", "compact", file},
                              30s);
  std::map<std::string, std::string> facts;
  if (!run) return facts;
  std::istringstream lines(run->output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '|');) fields.push_back(field);
    if (fields.empty()) continue;
    std::string prefix = fields[0];
    for (const std::string& field : fields) {
      if (field.starts_with("codec_type=")) prefix = field.substr(11);
    }
    for (const std::string& field : fields) {
      const std::size_t equals = field.find('=');
      if (equals != std::string::npos) facts[prefix + "." + field.substr(0, equals)] = field.substr(equals + 1);
    }
  }
  return facts;
}

bool HaveFfmpeg() {
  const auto run = RunCommand({"ffprobe", "-version"}, 10s);
  return run && run->status.exited && run->status.exit_code == 0;
}

// --video that cannot be made: status 2, nothing written, the other
// recordings of the same command line not made either, and `err` on stderr.
void ExpectNoVideo(const std::string& program, const std::string& folder, const std::string& err) {
  const Made made =
      RunProgram({"--record", folder + "/show.cast", "--video", folder + "/show.mp4"}, folder,
                 program);
  ASSERT_TRUE(made.run);
  EXPECT_TRUE(made.run->status.exited);
  EXPECT_EQ(made.run->status.exit_code, 2);
  EXPECT_EQ(made.err, err);
  EXPECT_EQ(made.run->output, "");
  EXPECT_TRUE(fs::is_empty(folder)) << "a file was written";
}

// A build without FFmpeg's libraries says so in one line.
TEST(Video, ABuildWithoutFfmpegSaysSoInOneLineAndWritesNothing) {
  const std::string folder = Folder("video_none");
  for (const std::string& program : {std::string(DAWN_NO_VIDEO_PROGRAM_PATH),
                                     std::string(VideoEncodingBuilt() ? "" : DAWN_PROGRAM_PATH)}) {
    if (program.empty()) continue;
    SCOPED_TRACE(program);
    ExpectNoVideo(program, folder,
                  "dawn-over-ridgeway: this build has no video (it was built without FFmpeg's "
                  "libraries)\n");
  }
  // The same copy still plays everything else: its help names the option.
  const auto help = RunCommand({DAWN_NO_VIDEO_PROGRAM_PATH, "--help"}, 10s);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->status.exit_code, 0);
  EXPECT_NE(help->output.find("--video=FILE"), std::string::npos);
  fs::remove_all(folder);
}

#ifdef DAWN_VIDEO_MODULE_PATH
// The program finds the video encoder's module beside itself in a build tree:
// a copy of the program, with no module or a wrong one beside it, names the
// file it tried and why it could not use it, and goes no further.
TEST(Video, AModuleThatCannotBeLoadedIsNamedInOneLineAndNothingIsWritten) {
  const std::string module_name = fs::path(DAWN_VIDEO_MODULE_PATH).filename();
  const struct {
    const char* name;
    std::string beside;  // what lies beside the program under the module's name
    std::string reason;  // the line's end; the file's name comes before it
  } cases[] = {
      {"no module", "", "cannot open shared object file: No such file or directory"},
      {"not a shared object", std::string(4096, '#'), "invalid ELF header"},
      {"another interface", DAWN_OTHER_VIDEO_MODULE_PATH,
       "it is of interface 2, this program's is 1 (a module of another build)"},
  };
  // As the program sees its own path: no link, no doubled slash.
  const std::string folder = fs::canonical(Folder("video_module"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bin = folder + "/bin";
    fs::create_directories(bin);
    const std::string program = bin + "/dawn-over-ridgeway";
    fs::copy_file(DAWN_PROGRAM_PATH, program);
    std::string module = bin + "/" + module_name;
    if (c.beside.empty()) {
      // Not beside it, so where the package puts it, from the program's folder.
      module = "";
    } else if (c.beside.starts_with("/")) {
      fs::copy_file(c.beside, module);
    } else {
      std::ofstream(module) << c.beside;
    }
    const std::string out = folder + "/out";
    fs::create_directories(out);
    const Made made =
        RunProgram({"--record", out + "/show.cast", "--video", out + "/show.mp4"}, out, program);
    ASSERT_TRUE(made.run);
    EXPECT_TRUE(made.run->status.exited);
    EXPECT_EQ(made.run->status.exit_code, 2);
    EXPECT_EQ(made.run->output, "");
    EXPECT_TRUE(fs::is_empty(out)) << "a file was written";
    const std::string start = "dawn-over-ridgeway: cannot load the video encoder ";
    const std::string end = ": " + c.reason + "\n";
    ASSERT_TRUE(made.err.starts_with(start) && made.err.ends_with(end)) << made.err;
    const std::string named =
        made.err.substr(start.size(), made.err.size() - start.size() - end.size());
    if (!module.empty()) {
      EXPECT_EQ(named, module);
    } else {
      // From bin/, the package's folder for it under bin/.. .
      EXPECT_TRUE(named.starts_with(folder + "/lib/")) << named;
      EXPECT_TRUE(named.ends_with("/dawn-over-ridgeway/" + module_name)) << named;
    }
    fs::remove_all(bin);
    fs::remove_all(out);
  }
  fs::remove_all(folder);
}
#endif

TEST(Video, IsH264At720x400WithAacAsLongAsTheShowAndTheSameBytesEveryTime) {
  if (!VideoEncodingBuilt()) GTEST_SKIP() << "this build has no video";
  const std::string folder = Folder("video_bytes");
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffprobe: Debian's ffmpeg package has it";
  const Made first = RunProgram({"--video", folder + "/a.mp4"}, folder);
  const Made second = RunProgram({"--video=" + folder + "/b.mp4"}, folder);
  const Made piped = RunProgram({"--video", "-"}, folder);
  for (const Made* made : {&first, &second, &piped}) {
    ASSERT_TRUE(made->run);
    EXPECT_TRUE(made->run->status.exited);
    EXPECT_EQ(made->run->status.exit_code, 0);
    EXPECT_EQ(made->err, "") << "stderr is not a terminal: no progress line";
  }
  const std::string bytes = ReadWholeFile(folder + "/a.mp4");
  EXPECT_GT(bytes.size(), 100'000u);
  EXPECT_TRUE(bytes == ReadWholeFile(folder + "/b.mp4")) << "two videos differ";
  EXPECT_TRUE(bytes == piped.run->output) << "stdout is not the same video";
  EXPECT_EQ(first.run->output, "") << "stdout was touched";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.mp4", "b.mp4"})) << "a temporary file was left";

  // The index comes first: a player reading a pipe can start at once.
  ASSERT_GT(bytes.size(), 64u);
  EXPECT_EQ(bytes.substr(4, 4), "ftyp");
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

  const auto facts = Probe(folder + "/a.mp4");
  EXPECT_EQ(facts.count("video.codec_name") ? facts.at("video.codec_name") : "", "h264");
  EXPECT_EQ(facts.count("video.width") ? facts.at("video.width") : "", "720");
  EXPECT_EQ(facts.count("video.height") ? facts.at("video.height") : "", "400");
  EXPECT_EQ(facts.count("video.pix_fmt") ? facts.at("video.pix_fmt") : "", "yuv420p");
  EXPECT_EQ(facts.count("video.r_frame_rate") ? facts.at("video.r_frame_rate") : "", "30/1");
  EXPECT_EQ(facts.count("video.avg_frame_rate") ? facts.at("video.avg_frame_rate") : "", "30/1");
  EXPECT_EQ(facts.count("audio.codec_name") ? facts.at("audio.codec_name") : "", "aac");
  EXPECT_EQ(facts.count("audio.sample_rate") ? facts.at("audio.sample_rate") : "", "48000");
  EXPECT_EQ(facts.count("audio.channels") ? facts.at("audio.channels") : "", "1");
  // As long as the show, to the frame that reaches past its end.
  const double end = ShowEndSeconds();
  const auto frames = static_cast<std::int64_t>(std::ceil(end * kFps));
  EXPECT_EQ(facts.count("video.nb_frames") ? facts.at("video.nb_frames") : "",
            std::to_string(frames));
  ASSERT_TRUE(facts.count("format.duration")) << "ffprobe gave no duration";
  const double duration = std::stod(facts.at("format.duration"));
  std::printf("duration %.6f s, the show's %.6f s, %lld frames\n", duration, end,
              static_cast<long long>(frames));
  EXPECT_GE(duration, end - 0.001);
  EXPECT_LE(duration, end + 1.0 / kFps);
  fs::remove_all(folder);
}

// The frames to look at: each picture's first frame and the one before it,
// and two more of its span in other blink and cursor phases.
struct LookedAt {
  std::int64_t frame = 0;
  std::size_t picture = 0;
};

std::vector<LookedAt> FramesToLookAt(std::int64_t frame_count) {
  const auto& pictures = TheShowModel().pictures;
  std::vector<LookedAt> frames;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::int64_t first = FirstFrameAtOrAfter(pictures[i].due_tick);
    const std::int64_t end =
        i + 1 < pictures.size() ? FirstFrameAtOrAfter(pictures[i + 1].due_tick) : frame_count;
    for (const std::int64_t frame : {first - 1, first, first + 4, first + 11, end - 1}) {
      if (frame < 0 || frame >= frame_count) continue;
      const std::size_t shown = frame < first ? i - 1 : (frame < end ? i : i + 1);
      if (shown >= pictures.size()) continue;
      if (!frames.empty() && frames.back().frame >= frame) continue;
      frames.push_back({frame, shown});
    }
  }
  return frames;
}

// ffmpeg's decoding of `frames`, in order, as the stream holds them (yuv420p).
std::vector<std::string> DecodeFrames(const std::string& file,
                                      const std::vector<LookedAt>& frames) {
  std::string select = "select='";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) select += "+";
    select += "eq(n\\," + std::to_string(frames[i].frame) + ")";
  }
  select += "'";
  const auto run = RunCommand({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v:0", "-vf", select,
                               "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                               "pipe:1"},
                              60s);
  std::vector<std::string> decoded;
  if (!run) return decoded;
  for (std::size_t at = 0; at + kFrameBytes <= run->output.size(); at += kFrameBytes) {
    decoded.push_back(run->output.substr(at, kFrameBytes));
  }
  return decoded;
}

std::vector<float> DecodeSound(const std::string& file) {
  const auto run = RunCommand({"ffmpeg", "-v", "error", "-i", file, "-map", "0:a:0", "-f", "s16le",
                               "-acodec", "pcm_s16le", "-ac", "1", "-ar", "48000", "pipe:1"},
                              60s);
  std::vector<std::int16_t> samples;
  if (!run) return {};
  samples.resize(run->output.size() / 2);
  std::memcpy(samples.data(), run->output.data(), samples.size() * 2);
  return ToFloat(samples);
}

TEST(Video, EachFrameShowsThePictureOfItsMomentAndEachChangeComesWithItsNote) {
  if (!VideoEncodingBuilt()) GTEST_SKIP() << "this build has no video";
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg to decode the video with";
  const std::string& file = TheVideo();
  const auto& model = TheShowModel();
  const Cp437Font font = TheConsoleFont();
  const auto frame_count = static_cast<std::int64_t>(std::ceil(ShowEndSeconds() * kFps));

  // The pictures: every cell in the colours the model gives it, in the VGA's
  // phase of the frame's moment (70 Hz from time 0).
  const std::vector<LookedAt> frames = FramesToLookAt(frame_count);
  const std::vector<std::string> decoded = DecodeFrames(file, frames);
  ASSERT_EQ(decoded.size(), frames.size()) << "ffmpeg did not give every frame asked for";
  double worst = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ExpectedPicture& picture = model.pictures[frames[i].picture];
    SCOPED_TRACE("frame " + std::to_string(frames[i].frame) + " (" + picture.name + ")");
    const VgaPhase phase = VgaPhaseAtFrame(static_cast<std::uint64_t>(
        std::chrono::floor<VgaFrames>(Frames(frames[i].frame)).count()));
    const FrameAgainstScreen compared =
        CompareFrame(std::span(reinterpret_cast<const std::uint8_t*>(decoded[i].data()),
                               decoded[i].size()),
                     picture.screen, font, phase);
    worst = std::max(worst, compared.worst_cell_mean_error);
    EXPECT_TRUE(compared.mismatches.empty())
        << compared.mismatches.size() << " cells look like other colours, the first at row "
        << compared.mismatches.front().row << " column " << compared.mismatches.front().column
        << " (" << compared.mismatches.front().seen_as << ")";
    // Two colours of the palette lie at least 85 apart: a cell of one colour
    // (a space, a full block) is told by its mean with half that to spare.
    EXPECT_LT(compared.worst_cell_mean_error, 85.0 / 4)
        << "at row " << compared.worst_row << " column " << compared.worst_column;
  }
  std::printf("%zu frames compared; worst mean colour error of a cell %.2f (of 255)\n",
              frames.size(), worst);

  // The sound: every tone of the tune at its time from sample 0, which is frame 0.
  const std::vector<float> samples = DecodeSound(file);
  const std::vector<HeardTone> heard = FindTones(samples, kRateHz);
  const std::vector<DueTone> tones = DueTones(model.music);
  std::size_t sounded = 0;
  while (sounded < tones.size() && tones[sounded].tick < model.timeline.end_tick) ++sounded;
  ASSERT_EQ(heard.size(), sounded) << "tones heard, against the tones due before the end";
  const OnsetFit fit = FitOnsets(heard, tones);
  double worst_onset = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    const double error = heard[i].onset_seconds - TicksToSeconds(tones[i].tick);
    worst_onset = std::max(worst_onset, std::fabs(error));
    EXPECT_NEAR(error, 0, 0.002);
    EXPECT_NEAR(heard[i].frequency_hz, tones[i].entry.frequency_hz,
                0.01 * tones[i].entry.frequency_hz);
  }
  std::printf("%zu tones, worst onset %.3f ms from its tick; fitted offset %+.3f ms\n",
              heard.size(), worst_onset * 1000, fit.offset_seconds * 1000);
  EXPECT_NEAR(fit.offset_seconds, 0, 0.001);
  // To the show's end, and at most the rest of the encoder's last block of 1024 after it.
  EXPECT_GE(static_cast<double>(samples.size()) / kRateHz, ShowEndSeconds() - 0.001);
  EXPECT_LE(static_cast<double>(samples.size()) / kRateHz, ShowEndSeconds() + 1024.0 / kRateHz);

  // Each picture the music paces is first seen in the frame at or after the
  // moment its note is heard in the file, never before: the frame before it
  // still showed the picture before (checked above).
  for (std::size_t i = 1; i < model.pictures.size(); ++i) {
    const std::optional<double> note = HeardAtTick(heard, tones, model.pictures[i].due_tick);
    if (!note) continue;
    SCOPED_TRACE(model.pictures[i].name);
    const double first = SecondsOfFrame(FirstFrameAtOrAfter(model.pictures[i].due_tick));
    std::printf("%s first frame %.1f ms after its note\n", model.pictures[i].name.c_str(),
                (first - *note) * 1000);
    EXPECT_GE(first - *note, -0.002);
    EXPECT_LT(first - *note, 1.0 / kFps + 0.002);
  }
}

std::string WhyNoChromium() {
  if (!fs::exists(std::string(DAWN_WEB_TEST_DIR) + "/node_modules/puppeteer-core")) {
    return std::string("no puppeteer-core in ") + DAWN_WEB_TEST_DIR +
           "/node_modules: scripts/ensure-deps.sh test installs it";
  }
  return {};
}

TEST(Video, ChromiumsVideoElementPlaysItToTheEnd) {
  if (!VideoEncodingBuilt()) GTEST_SKIP() << "this build has no video";
  if (const std::string why = WhyNoChromium(); !why.empty()) GTEST_SKIP() << why;
  const fs::path file = TheVideo();
  const std::string out = Folder("video_chromium");
  const auto run = RunCommand({"node", std::string(DAWN_WEB_TEST_DIR) + "/drive_page.mjs",
                               file.parent_path(), out, "video", file.filename()},
                              150s, out + "/stderr");
  ASSERT_TRUE(run) << "the driver did not end: " << ReadWholeFile(out + "/stderr");
  ASSERT_EQ(run->status.exit_code, 0) << ReadWholeFile(out + "/stderr");
  std::map<std::string, std::string> facts;
  std::istringstream lines(run->output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) facts[line.substr(0, space)] = line.substr(space + 1);
  }
  std::printf("%s\n", run->output.c_str());
  if (facts["can_play"] == "no") {
    GTEST_SKIP() << "this chromium cannot play H.264 with AAC in MP4 (a build without the "
                    "proprietary codecs)";
  }
  EXPECT_EQ(facts["how"], "ended");
  EXPECT_EQ(facts["ended"], "1");
  EXPECT_EQ(facts["error"], "0");
  EXPECT_EQ(facts["video_size"], "720x400");
  EXPECT_NEAR(std::stod(facts["duration"].empty() ? "0" : facts["duration"]), ShowEndSeconds(),
              1.0 / kFps);
  EXPECT_GT(std::stol(facts["frames"].empty() ? "0" : facts["frames"]), 0);
  EXPECT_GT(std::stol(facts["audio_bytes"].empty() ? "0" : facts["audio_bytes"]), 0)
      << "no sound was decoded";
  fs::remove_all(out);
}

// On a terminal, stderr shows one progress line, rewritten in place, and
// nothing else touches the terminal; no sound device is opened.
TEST(Video, OnATerminalShowsAProgressLineAndLeavesTheModesAlone) {
  if (!VideoEncodingBuilt()) GTEST_SKIP() << "this build has no video";
  const std::string folder = Folder("video_terminal");
  const std::string device_file = folder + "/audio.raw";
  PtyProgram program;
  program.path = DAWN_PROGRAM_PATH;
  program.arguments = {"--video", folder + "/show.mp4"};
  program.environment = {{"TERM", "xterm-256color"},
                         {"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", device_file}};
  PtySession session(program);
  const auto status = session.WaitForExit(120s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 0);
  const std::string output = session.Output();
  EXPECT_TRUE(output.starts_with("\rframe=")) << output.substr(0, 80);
  EXPECT_NE(output.find(" speed="), std::string::npos);
  const auto frames = static_cast<long long>(std::ceil(ShowEndSeconds() * kFps));
  EXPECT_NE(output.find(std::to_string(frames) + " of " + std::to_string(frames) + " "),
            std::string::npos)
      << "the last update does not say every frame is done";
  EXPECT_TRUE(output.ends_with("x\r\n")) << "the line is not ended";
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << "escape codes on the terminal";
  EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()));
  EXPECT_TRUE(fs::exists(folder + "/show.mp4"));
  EXPECT_FALSE(fs::exists(device_file)) << "a sound device was opened";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace dawn::testing
