// The built program writing its recordings: the cast replayed in a real
// terminal emulator, the WAV read back by the tone analysis, the files'
// failures, and the cast against what the live show sends a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/video_encoder.h"
#include "music/clock.h"
#include "music/mml.h"
#include "music/square_synth.h"
#include "testing/child_process.h"
#include "testing/heard_show.h"
#include "testing/pty_session.h"
#include "testing/recording_files.h"
#include "testing/show_model.h"
#include "testing/tone_analysis.h"
#include "testing/vterm_screen.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kWavRateHz = 48'000;
constexpr std::string_view kProgramName = "dawn-over-ridgeway";

// A folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "/dawn_record_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    // Open to others, so that what stops another user is the mode of a folder inside.
    chmod(path_.c_str(), 0755);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Names() const { return NamesIn(path_); }
  static std::vector<std::string> NamesIn(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

struct ProgramRun {
  bool exited = false;
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the program with no terminal (stdin /dev/null, stdout and stderr into
// files), as the user `run_as` when given (the tests may run as root, whom
// no folder's mode stops). That user runs a copy of the program in a folder
// open to it: the build tree may lie in a private folder (a 0700 home), where
// the program itself would be out of its reach.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const TempFolder& scratch,
                      std::optional<uid_t> run_as = std::nullopt) {
  const std::string out_path = scratch / "stdout";
  const std::string err_path = scratch / "stderr";
  std::optional<TempFolder> program_folder;
  std::string program = DAWN_PROGRAM_PATH;
  if (run_as) {
    program_folder.emplace();
    const std::string copy = *program_folder / std::string(kProgramName);
    fs::copy_file(program, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    program = copy;
#ifdef DAWN_VIDEO_MODULE_PATH
    // With its video module beside it, as in the build tree.
    const fs::path module = DAWN_VIDEO_MODULE_PATH;
    fs::copy_file(module, *program_folder / module.filename());
#endif
  }
  dawn::testing::ChildOptions options;
  options.argv = {program};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
  options.in = dawn::testing::Stream::Null();
  options.out = dawn::testing::Stream::File(out_path, 0666);
  options.err = dawn::testing::Stream::File(err_path, 0666);
  options.run_as = run_as;

  const auto start = std::chrono::steady_clock::now();
  auto child = dawn::testing::ChildProcess::Start(options, dawn::testing::ExecFailure::kExits127);
  if (!child) std::abort();
  ProgramRun run;
  const auto status = child->Wait(start + 30s);
  if (!status) {
    child->Kill();
    ADD_FAILURE() << "the program did not end within 30 s";
    return run;
  }
  run.exited = status->exited;
  run.exit_code = run.exited ? status->exit_code : -1;
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

void ExpectSuccess(const ProgramRun& run) {
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
}

CastFile ReadCast(const std::string& text) {
  std::string error;
  const auto cast = ParseCast(text, &error);
  if (!cast) ADD_FAILURE() << "not an asciicast v2 file: " << error;
  return cast.value_or(CastFile{});
}

TEST(RecordCast, ReplayedEventByEventShowsEachPictureAtItsDueTimeAndEndsOnTheFinale) {
  const struct {
    std::vector<std::string> options;
    ColorForm form;
    std::string_view colorterm;
  } cases[] = {
      {{}, ColorForm::kTrueColor, "truecolor"},
      {{"--colors=16", "--repeat=off"}, ColorForm::kSixteen, ""},
  };
  const ShowModel& model = TheShowModel();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colorterm.empty() ? "16 colours" : "truecolor");
    TempFolder folder;
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--record", folder / "show.cast"});
    const ProgramRun run = RunProgram(arguments, folder);
    ExpectSuccess(run);
    EXPECT_EQ(run.out, "") << "stdout was touched";
    const CastFile cast = ReadCast(ReadWholeFile(folder / "show.cast"));

    EXPECT_EQ(cast.header,
              "{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": \"Dawn Over "
              "Ridgeway\", \"env\": {\"TERM\": \"xterm-256color\", \"COLORTERM\": \"" +
                  std::string(c.colorterm) + "\"}}");
    // One event a picture, then the reset.
    ASSERT_EQ(cast.events.size(), model.pictures.size() + 1);
    VtermScreen screen(25, 80);
    double previous = 0;
    for (std::size_t i = 0; i < cast.events.size(); ++i) {
      const CastFileEvent& event = cast.events[i];
      const ExpectedPicture& picture = model.pictures[std::min(i, model.pictures.size() - 1)];
      SCOPED_TRACE("event " + std::to_string(i) + " at " + event.time_text + " (" + picture.name +
                   ")");
      EXPECT_EQ(event.code, "o");
      EXPECT_GE(event.seconds, previous) << "times go backwards";
      previous = event.seconds;
      screen.Write(event.data);
      const std::string difference =
          DescribeDifference(TakeSnapshot(screen), picture.screen, c.form);
      EXPECT_TRUE(difference.empty()) << difference;
      if (i < model.pictures.size()) {
        EXPECT_NEAR(event.seconds, TicksToSeconds(picture.due_tick), 0.0005);
        EXPECT_EQ(screen.cursor_visible(), picture.screen.cursor_visible());
      }
    }
    // The end: the reset, cursor shown at row 25, the terminal's pen and
    // autowrap back, after the finale's sound has stopped.
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 25);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.lines_scrolled_off(), 0);
    EXPECT_TRUE(PenIsDefault(screen));
    EXPECT_TRUE(AutowrapIsOn(screen));
    const double end = TicksToSeconds(model.timeline.end_tick);
    EXPECT_GE(cast.events.back().seconds, end);
    EXPECT_LE(cast.events.back().seconds, end + 0.050);
  }
}

// How far after a tone's start (and its end) the synth's fades put the
// half-level crossings, measured on a tone of the synth's own started at a
// known sample.
std::pair<double, double> HalfLevelDelays(std::uint32_t frequency_hz) {
  SquareSynth synth(kWavRateHz);
  const int length = kWavRateHz / 10;
  std::vector<float> out(static_cast<std::size_t>(length * 2 + SquareSynth::kLatencySamples));
  const std::span<float> all(out);
  synth.Render(all.first(1000));  // the tone starts at sample 1000
  synth.SetFrequency(frequency_hz);
  synth.Render(all.subspan(1000, static_cast<std::size_t>(length)));
  synth.SetFrequency(0);
  synth.Render(all.subspan(static_cast<std::size_t>(1000 + length)));
  const auto spans = FindToneSpans(all.subspan(SquareSynth::kLatencySamples), kWavRateHz);
  if (spans.size() != 1) return {NAN, NAN};
  return {spans[0].rise_sample - 1000, spans[0].fall_sample - (1000 + length)};
}

TEST(RecordWav, HoldsEveryToneOfTheStringsAtItsSampleAndPitchCutOffWhereTheShowEnds) {
  TempFolder folder;
  const ProgramRun run = RunProgram({"--wav", folder / "tune.wav"}, folder);
  ExpectSuccess(run);
  EXPECT_EQ(run.out, "") << "stdout was touched";
  const auto wav = ParseWav(ReadWholeFile(folder / "tune.wav"));
  ASSERT_TRUE(wav) << "not a RIFF WAVE file with 16-bit PCM";
  EXPECT_EQ(wav->format, 1);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->sample_rate_hz, kWavRateHz);
  EXPECT_EQ(wav->bits_per_sample, 16);

  const std::vector<float> samples = ToFloat(wav->samples);
  const std::vector<ToneSpan> heard = FindToneSpans(samples, kWavRateHz);
  const std::vector<DueTone> tones = DueTones(TheShowModel().music);
  const std::int64_t end_tick = TheShowModel().timeline.end_tick;
  const auto sample_of = [](std::int64_t tick) {
    return static_cast<double>(SampleRate(kWavRateHz).SampleOf(MusicTicks(tick)).count());
  };
  const double end_sample = sample_of(end_tick);
  std::size_t sounded = 0;  // the tones that start before the show's end
  while (sounded < tones.size() && tones[sounded].tick < end_tick) ++sounded;
  ASSERT_LT(sounded, tones.size()) << "the show's end cuts nothing off";
  ASSERT_EQ(heard.size(), sounded) << "tones heard, against the tones due before the end";

  double worst_onset = 0;
  double worst_length = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const DueTone& due = tones[i];
    SCOPED_TRACE("tone " + std::to_string(i) + " at tick " + std::to_string(due.tick) + ", " +
                 std::to_string(due.entry.frequency_hz) + " Hz");
    const auto [rise_delay, fall_delay] = HalfLevelDelays(due.entry.frequency_hz);
    const double onset = heard[i].rise_sample - rise_delay;
    const double due_onset = sample_of(due.tick);
    const double due_end = std::min(end_sample, sample_of(due.tick + due.entry.duration_ticks));
    const double end = heard[i].fall_sample - fall_delay;
    worst_onset = std::max(worst_onset, std::fabs(onset - due_onset));
    worst_length = std::max(worst_length, std::fabs((end - onset) - (due_end - due_onset)));
    EXPECT_NEAR(onset, due_onset, 1.0);
    EXPECT_NEAR(end - onset, due_end - due_onset, 1.0);
    EXPECT_NEAR(heard[i].frequency_hz, due.entry.frequency_hz, 0.01 * due.entry.frequency_hz);
  }
  std::printf("tones %zu, worst onset error %.2f samples, worst length error %.2f samples\n",
              heard.size(), worst_onset, worst_length);

  // The length: the show's, to its end, when the sound has stopped; it ends
  // in silence, not mid-wave.
  TempFolder cast_folder;
  ExpectSuccess(RunProgram({"--record", cast_folder / "show.cast"}, cast_folder));
  const CastFile cast = ReadCast(ReadWholeFile(cast_folder / "show.cast"));
  ASSERT_FALSE(cast.events.empty());
  EXPECT_NEAR(static_cast<double>(samples.size()), cast.events.back().seconds * kWavRateHz, 1.0);
  EXPECT_GT(static_cast<double>(samples.size()), end_sample);
  ASSERT_GT(samples.size(), 48u);
  for (std::size_t i = samples.size() - 48; i < samples.size(); ++i) {
    EXPECT_EQ(wav->samples[i], 0) << "sample " << i << " of " << samples.size();
  }
}

TEST(Record, BothFilesInOneRunAreByteIdenticalToRunsOfEachAlone) {
  TempFolder first;
  TempFolder second;
  ExpectSuccess(RunProgram({"--record", first / "show.cast", "--wav", first / "tune.wav"}, first));
  ExpectSuccess(RunProgram({"--wav", second / "tune.wav"}, second));
  ExpectSuccess(RunProgram({"--record=" + second / "show.cast"}, second));
  const std::string cast = ReadWholeFile(first / "show.cast");
  const std::string wav = ReadWholeFile(first / "tune.wav");
  EXPECT_GT(cast.size(), 1000u);
  EXPECT_GT(wav.size(), 44u + 2u * 48'000u * 60u);
  EXPECT_TRUE(cast == ReadWholeFile(second / "show.cast")) << "two casts differ";
  EXPECT_TRUE(wav == ReadWholeFile(second / "tune.wav")) << "two WAVs differ";
  // Only the two files: no temporary file is left behind.
  EXPECT_EQ(first.Names(), (std::vector<std::string>{"show.cast", "tune.wav"}));
  // Written with the modes any new file gets, not a temporary file's.
  struct stat info {};
  ASSERT_EQ(stat((first / "show.cast").c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(Record, DashWritesTheCastToStdoutAndOnlyOneFileMayUseIt) {
  TempFolder folder;
  ExpectSuccess(RunProgram({"--record", folder / "show.cast"}, folder));
  const std::string cast = ReadWholeFile(folder / "show.cast");

  const ProgramRun to_stdout = RunProgram({"--wav", folder / "tune.wav", "--record", "-"}, folder);
  ExpectSuccess(to_stdout);
  EXPECT_TRUE(to_stdout.out == cast) << "stdout is not the cast";
  EXPECT_TRUE(ParseWav(ReadWholeFile(folder / "tune.wav")));

  const ProgramRun both = RunProgram({"--record", "-", "--wav", "-"}, folder);
  EXPECT_EQ(both.exit_code, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_NE(both.err.find("only one of '--record' and '--wav' may write to stdout"),
            std::string::npos)
      << both.err;
}

// A uid that folder modes apply to, when the tests run as root.
std::optional<uid_t> UnprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

// A filesystem of 64 KiB of its own, in a mount namespace of this test's
// process (and the program it starts), when the test may make one (root).
std::optional<std::string> MountSmallFilesystem(const TempFolder& folder) {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return std::nullopt;
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::nullopt;
  const std::string point = folder / "small";
  mkdir(point.c_str(), 0777);
  if (mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) return std::nullopt;
  return point;
}

TEST(Record, AFileThatCannotBeWrittenIsNamedWithTheReasonExitsOneAndLeavesNoPartialFile) {
  TempFolder folder;
  const std::string locked = folder / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  const std::string old_contents = "an earlier recording\n";
  const auto small = MountSmallFilesystem(folder);
  if (small) {
    // A file there already: a failed write must leave it as it was.
    FILE* old = std::fopen((*small + "/tune.wav").c_str(), "w");
    ASSERT_NE(old, nullptr);
    std::fputs(old_contents.c_str(), old);
    std::fclose(old);
  } else {
    std::printf("no small filesystem (not root): the full-disk case runs on /dev/full only\n");
  }

  const struct {
    std::string name;
    std::string option;
    std::string path;
    std::string reason;
    std::string folder_to_check;  // must hold nothing new afterwards
    std::optional<uid_t> run_as;
  } cases[] = {
      {"missing folder", "--record", folder / "no-such-folder/show.cast",
       "No such file or directory", folder.path(), std::nullopt},
      {"unwritable folder", "--wav", locked + "/tune.wav", "Permission denied", locked,
       UnprivilegedUser()},
      {"a folder", "--record", folder.path(), "Is a directory", folder.path(), std::nullopt},
      // /dev/full cannot be replaced by a rename: it is written to as it is,
      // and every write fails as on a full disk.
      {"full device", "--record", "/dev/full", "No space left on device", "", std::nullopt},
      {"full disk", "--wav", small ? *small + "/tune.wav" : "", "No space left on device",
       small.value_or(""), std::nullopt},
      // The video, made first in memory, meets the same ends (where this build makes one).
      {"video into an unwritable folder", "--video",
       VideoEncodingBuilt() ? locked + "/show.mp4" : "", "Permission denied", locked,
       UnprivilegedUser()},
      {"video onto a full disk", "--video",
       VideoEncodingBuilt() && small ? *small + "/show.mp4" : "", "No space left on device",
       small.value_or(""), std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.path.empty()) continue;
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = c.folder_to_check.empty()
                                                ? std::vector<std::string>{}
                                                : TempFolder::NamesIn(c.folder_to_check);
    const ProgramRun run = RunProgram({c.option, c.path}, folder, c.run_as);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              std::string(kProgramName) + ": cannot write '" + c.path + "': " + c.reason + "\n");
    if (!c.folder_to_check.empty()) {
      EXPECT_EQ(TempFolder::NamesIn(c.folder_to_check), before) << "a file was left behind";
    }
  }
  if (small) {
    EXPECT_EQ(ReadWholeFile(*small + "/tune.wav"), old_contents);
  }
  struct stat full {};
  ASSERT_EQ(stat("/dev/full", &full), 0);
  EXPECT_TRUE(S_ISCHR(full.st_mode)) << "/dev/full was replaced";
  for (const auto& entry : fs::directory_iterator("/dev")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".full."))
        << "temporary file left in /dev: " << entry.path();
  }
  if (small) umount2(small->c_str(), MNT_DETACH);
}

// Recording needs no terminal: on one, nothing is written to it and its modes
// are never touched.
TEST(Record, OnATerminalLeavesItAlone) {
  TempFolder folder;
  PtyProgram program;
  program.path = DAWN_PROGRAM_PATH;
  program.arguments = {"--record", folder / "show.cast", "--wav", folder / "tune.wav"};
  program.environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
  PtySession session(program);
  const auto status = session.WaitForExit(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 0);
  EXPECT_EQ(session.Output(), "");
  EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()));
  EXPECT_TRUE(ParseCast(ReadWholeFile(folder / "show.cast")));
}

// Frames as a terminal receives them: each ends with the end of a
// synchronized update (or is the bytes after the last one).
std::vector<std::string> SplitFrames(std::string_view bytes) {
  constexpr std::string_view kEnd = "\x1b[?2026l";
  std::vector<std::string> frames;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(kEnd);
    const std::size_t length = end == std::string_view::npos ? bytes.size() : end + kEnd.size();
    frames.emplace_back(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return frames;
}

TEST(Record, TheCastsFramesAreTheBytesTheLiveShowSendsInTheSameOrder) {
  TempFolder folder;
  ExpectSuccess(RunProgram({"--record", folder / "show.cast"}, folder));
  const CastFile cast = ReadCast(ReadWholeFile(folder / "show.cast"));
  std::vector<std::string> cast_frames;
  for (const CastFileEvent& event : cast.events) {
    for (std::string& frame : SplitFrames(event.data)) cast_frames.push_back(std::move(frame));
  }

  // The live show on the terminal the cast's header names, with no sound device.
  PtyProgram program;
  program.path = DAWN_PROGRAM_PATH;
  program.environment = {{"TERM", "xterm-256color"},
                         {"COLORTERM", "truecolor"},
                         {"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", "/nonexistent-dawn-e2e-folder/audio.raw"}};
  PtySession session(program);
  const auto status = session.WaitForExit(150s);
  ASSERT_TRUE(status) << "the show did not end";
  EXPECT_EQ(status->exit_code, 0);
  const std::vector<std::string> live_frames = SplitFrames(session.Output());
  // The terminal's output processing turns each newline the program writes
  // into CR LF on the way; the cast holds what the program writes.
  const tcflag_t output_flags = session.initial_modes().c_oflag;
  if ((output_flags & OPOST) != 0 && (output_flags & ONLCR) != 0) {
    for (std::string& frame : cast_frames) {
      std::string translated;
      for (char c : frame) {
        if (c == '\n') translated += '\r';
        translated += c;
      }
      frame = std::move(translated);
    }
  }

  EXPECT_EQ(live_frames.size(), cast_frames.size());
  for (std::size_t i = 0; i < std::min(live_frames.size(), cast_frames.size()); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_TRUE(live_frames[i] == cast_frames[i])
        << "live " << live_frames[i].size() << " bytes, cast " << cast_frames[i].size() << " bytes";
  }
}

}  // namespace
}  // namespace dawn::testing
