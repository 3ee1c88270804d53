// Where people poke at a terminal program: Ctrl-Z and fg, a terminating
// signal at any moment (with the terminal reading, and with its output stopped
// by XOFF as a stalled ssh link does), and a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl_audio.h"
#include "testing/heard_show.h"
#include "testing/pty_session.h"
#include "testing/sanitizers.h"
#include "testing/show_model.h"
#include "testing/tone_analysis.h"
#include "tests/e2e/show_run.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

// How long the slow-resume program's audio thread is held back after a stop.
constexpr double kSlowResumeSeconds = 0.5;

double DueSeconds(std::size_t picture) {
  const auto& pictures = TheShowModel().pictures;
  return TicksToSeconds(pictures[picture].due_tick - pictures[0].due_tick);
}

// A stop: when (show time, from the opening picture) and for how long.
struct Stop {
  double at_seconds;
  double for_seconds;
};

// Ctrl-Z typed, then fg after `stop.for_seconds`; returns how long the show
// was kept from running, from the key to the SIGCONT.
double StopAndGoOn(PtySession& session, SteadyTime opening, double stopped_so_far,
                   const Stop& stop) {
  std::this_thread::sleep_until(opening + Seconds(stop.at_seconds + stopped_so_far));
  const SteadyTime typed = std::chrono::steady_clock::now();
  session.WriteInput("\x1a");
  EXPECT_TRUE(session.WaitForStopped(1s)) << "Ctrl-Z did not stop the show";
  std::this_thread::sleep_until(typed + Seconds(stop.for_seconds));
  const SteadyTime continued = std::chrono::steady_clock::now();
  session.SendSignal(SIGCONT);
  EXPECT_TRUE(session.WaitForContinued(1s));
  return SecondsBetween(typed, continued);
}

enum class Sound : std::uint8_t { kDisk, kDiskSlowResume, kNoDevice };

class ShowSuspend : public ::testing::TestWithParam<Sound> {};

// The music, the pauses and the device's watchdog all go on from where they
// were: every later picture, and the end, come exactly the time stopped later.
TEST_P(ShowSuspend, TimeSpentStoppedDoesNotCountAndTheSoundGoesOnAfterEachStop) {
  const Sound sound = GetParam();
  const Audio audio = sound == Sound::kNoDevice ? Audio::kNoDevice : Audio::kDisk;
  const std::string audio_file = TempPath("suspend_audio.raw");
  PtyProgram program = Show(audio, true, 25, 80, audio_file);
  // The audio thread held back after each stop, so that the rest of the
  // program always goes on first.
  if (sound == Sound::kDiskSlowResume) program.path = DAWN_SLOW_RESUME_PROGRAM_PATH;
  PtySession session(program);
  const auto opening = WaitForPicture(session, "OpeningScene", 5s);
  ASSERT_TRUE(opening);
  // Each between two pictures, the long one well past the device's stall limit.
  const Stop stops[] = {{9.0, 0.5}, {27.0, 3.0}};
  // The sound server of the slow-resume program comes back late: that
  // counts as part of each stop.
  const double device_delay = sound == Sound::kDiskSlowResume ? kSlowResumeSeconds : 0.0;
  std::vector<std::pair<double, double>> resumed;  // (when it went on, seconds stopped)
  double stopped = 0;
  for (const Stop& stop : stops) {
    const double this_stop = StopAndGoOn(session, *opening, stopped, stop) + device_delay;
    stopped += this_stop;
    resumed.push_back({stop.at_seconds + stopped, this_stop});
    std::printf("stopped %.3f s at %.1f s\n", this_stop, stop.at_seconds);
  }
  const auto status = session.WaitForExit(kShowTimeout);
  ASSERT_TRUE(status) << "the show did not end";
  ExpectFinaleLeftOnTheTerminal(session, *status, ColorForm::kTrueColor);

  const auto snapshots = session.Snapshots();
  const auto& model = TheShowModel();
  const auto found = FindPicturesInOrder(snapshots, model.pictures, ColorForm::kTrueColor);
  ASSERT_TRUE(found.back()) << "not every picture appeared";
  const SteadyTime first = snapshots[*found[0]].first_byte;
  // Show time of picture i: when it appeared, less the stops before it.
  auto show_time = [&](std::size_t i) {
    double at = SecondsBetween(first, snapshots[*found[i]].first_byte);
    const double shown = at;
    for (const auto& [went_on, length] : resumed) {
      if (shown > went_on) at -= length;
    }
    return at;
  };
  // The music's pictures against the tune, through a line fitted to them: a
  // device's own clock may run a little off the steady clock, a stop that
  // counted shows as a jump.
  const std::size_t frame8 = PictureIndex("SunriseFrame8");
  // Fitted to SunriseFrame1-8 alone: the opening is drawn at the program's
  // start, before the music, which a loaded machine stretches (on 2 busy
  // cores under AddressSanitizer it tilted a fit that held it).
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(frame8);
  for (std::size_t i = 1; i <= frame8; ++i) {
    sx += DueSeconds(i);
    sy += show_time(i);
    sxx += DueSeconds(i) * DueSeconds(i);
    sxy += DueSeconds(i) * show_time(i);
  }
  const double rate = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double offset = (sy - rate * sx) / n;
  std::printf("show time = %.4f s + %.5f x tune time\n", offset, rate);
  // The disk driver paces itself by whole milliseconds of sleep, a few
  // percent slow.
  EXPECT_NEAR(rate, 1.0, audio == Audio::kNoDevice ? 0.001 : 0.06);
  // The disk driver paces itself by sleeping, and its rate wanders a little
  // over a minute: against it, what counts is that nothing jumps at a stop.
  const double tolerance = audio == Audio::kNoDevice ? 0.030 : 0.060;
  std::vector<double> errors;
  double worst = 0;
  for (std::size_t i = 0; i <= frame8; ++i) {
    errors.push_back(show_time(i) - (offset + rate * DueSeconds(i)));
    if (i == 0) continue;
    SCOPED_TRACE(model.pictures[i].name);
    std::printf("%s error %+.1f ms\n", model.pictures[i].name.c_str(), errors[i] * 1000);
    worst = std::max(worst, std::fabs(errors[i]));
    EXPECT_NEAR(errors[i], 0.0, tolerance);
  }
  std::printf(
      "pictures against the fitted line: worst %.1f ms, tolerance %.0f ms, margin %.1f ms\n",
      worst * 1000, tolerance * 1000, (tolerance - worst) * 1000);
  // A stop that counted jumps by all of its half second or more. Between two
  // pictures seconds apart the disk driver's rate also wanders, by up to 40 ms
  // on a busy machine (load changes how long its sleeps overrun), so there the
  // jump is held to the same bound as each picture.
  for (const Stop& stop : stops) {
    SCOPED_TRACE("the stop at " + std::to_string(stop.at_seconds) + " s");
    std::size_t after = 1;
    while (after < frame8 && DueSeconds(after) < stop.at_seconds) ++after;
    const double jump = errors[after] - errors[after - 1];
    std::printf("jump across the stop at %.1f s: %+.1f ms, tolerance %.0f ms, margin %.1f ms\n",
                stop.at_seconds, jump * 1000, tolerance * 1000,
                (tolerance - std::fabs(jump)) * 1000);
    EXPECT_NEAR(jump, 0.0, tolerance)
        << model.pictures[after - 1].name << " and " << model.pictures[after].name;
  }
  // The finale's pauses on the system clock, after the last music string.
  const double last_return =
      offset + rate * TicksToSeconds(model.timeline.request_return_ticks.back() -
                                     model.pictures[0].due_tick);
  // The last return is placed by the fitted line, so on the disk driver it is
  // known only as well as the pictures are; without a device the bound is
  // tight enough to tell one system tick from the next.
  const std::size_t stage1 = PictureIndex("FinalePause1");
  std::printf("pause before the finale %.3f s, %.3f to %.3f s allowed\n",
              show_time(stage1) - last_return, 55 * kSystemTickSeconds - tolerance,
              56 * kSystemTickSeconds + tolerance);
  EXPECT_GE(show_time(stage1) - last_return, 55 * kSystemTickSeconds - tolerance);
  EXPECT_LE(show_time(stage1) - last_return, 56 * kSystemTickSeconds + tolerance);
  for (std::size_t i = stage1 + 1; i < model.pictures.size(); ++i) {
    SCOPED_TRACE(model.pictures[i].name);
    EXPECT_NEAR(show_time(i) - show_time(i - 1), DueSeconds(i) - DueSeconds(i - 1), 0.030);
  }

  if (audio != Audio::kDisk) return;
  // The sound went on after both stops, each tone at its place in the tune.
  const std::vector<float> samples = ReadFloatSamples(audio_file);
  std::remove(audio_file.c_str());
  const std::vector<HeardTone> heard = FindTones(samples, SdlAudio::kRequestedRateHz);
  const std::vector<DueTone> tones = DueTones(TheShowModel().music);
  ASSERT_FALSE(heard.empty());
  ASSERT_LE(heard.size(), tones.size());
  const OnsetFit fit = FitOnsets(heard, tones);
  EXPECT_GT(heard.back().onset_seconds - fit.offset_seconds, stops[1].at_seconds + 10.0)
      << "the sound did not go on after the long stop";
  constexpr double kTolerance = 0.002;
  std::printf("worst onset error against the fit %.3f ms (tone %zu), margin %.3f ms\n",
              fit.worst_error_seconds * 1000, fit.worst_tone,
              (kTolerance - fit.worst_error_seconds) * 1000);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_NEAR(fit.errors_seconds[i], 0, kTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Sound, ShowSuspend,
                         ::testing::Values(Sound::kDisk, Sound::kDiskSlowResume, Sound::kNoDevice),
                         [](const ::testing::TestParamInfo<Sound>& info) {
                           switch (info.param) {
                             case Sound::kDisk:
                               return std::string("DiskDriver");
                             case Sound::kDiskSlowResume:
                               return std::string("DiskDriverSlowToGoOn");
                             case Sound::kNoDevice:
                               break;
                           }
                           return std::string("NoDevice");
                         });

// How a terminating signal reaches the show: sent, or typed as its key.
struct Ending {
  const char* name;
  int signal;
  const char* key;  // typed on the terminal instead of sent; nullptr: sent
};

constexpr Ending kSigint{"SIGINT", SIGINT, nullptr};
constexpr Ending kSigterm{"SIGTERM", SIGTERM, nullptr};
constexpr Ending kSighup{"SIGHUP", SIGHUP, nullptr};
constexpr Ending kSigquit{"SIGQUIT", SIGQUIT, nullptr};
constexpr Ending kCtrlC{"CtrlC", SIGINT, "\x03"};
constexpr Ending kCtrlBackslash{"CtrlBackslash", SIGQUIT, "\x1c"};

// Where in the show the signal comes.
enum class Phase : std::uint8_t { kOpening, kMidTune, kPauseBeforeTheFinale, kFinale };

// A fixed moment of a phase: the middle of its first tone of 0.6 s or more,
// so that there is a tone for the end to stop even if the sound runs a little
// behind the pictures. It is timed from the last of the pictures the music
// paces (up to SunriseFrame8) due before it, in the tune's seconds.
struct Moment {
  std::size_t picture = 0;
  double tune_seconds_after = 0;
};

Moment MomentOf(Phase phase) {
  const auto& model = TheShowModel();
  std::int64_t from = 0;
  std::int64_t until = 0;
  switch (phase) {
    case Phase::kOpening:
      from = model.pictures[0].due_tick;
      until = Picture("SunriseFrame1").due_tick;
      break;
    case Phase::kMidTune:
      from = Picture("SunriseFrame3").due_tick;
      until = Picture("SunriseFrame4").due_tick;
      break;
    case Phase::kPauseBeforeTheFinale:
      from = model.timeline.request_return_ticks.back();
      until = Picture("FinalePause1").due_tick;
      break;
    case Phase::kFinale:
      from = Picture("FinalePause1").due_tick;
      until = Picture("FinaleScene").due_tick;
      break;
  }
  const std::size_t frame8 = PictureIndex("SunriseFrame8");
  for (const DueTone& tone : DueTones(model.music)) {
    const std::int64_t length = tone.entry.duration_ticks;
    if (tone.tick < from || tone.tick + length > until || TicksToSeconds(length) < 0.6) continue;
    const std::int64_t middle = tone.tick + length / 2;
    Moment moment;
    while (moment.picture < frame8 && model.pictures[moment.picture + 1].due_tick <= middle) {
      ++moment.picture;
    }
    moment.tune_seconds_after = TicksToSeconds(middle - model.pictures[moment.picture].due_tick);
    return moment;
  }
  throw std::logic_error("no tone of 0.6 s in that phase");
}

// One ending at one moment, with the terminal reading (and SDL's disk driver
// recording the sound) or with its output stopped by XOFF, as a stalled ssh
// link does (no sound device; a typed signal key starts the output again, as
// the kernel does). Each ending is met both ways, and each phase with several
// endings each way.
struct EndingAt {
  const char* name;
  Ending ending;
  Phase phase;
  bool output_stopped;
};

constexpr EndingAt kEndingsAt[] = {
    {"SIGINTDuringTheOpening", kSigint, Phase::kOpening, false},
    {"SIGINTMidTuneOutputStopped", kSigint, Phase::kMidTune, true},
    {"SIGTERMMidTune", kSigterm, Phase::kMidTune, false},
    {"SIGTERMInThePauseOutputStopped", kSigterm, Phase::kPauseBeforeTheFinale, true},
    {"SIGHUPInThePauseBeforeTheFinale", kSighup, Phase::kPauseBeforeTheFinale, false},
    {"SIGHUPDuringTheFinaleOutputStopped", kSighup, Phase::kFinale, true},
    {"SIGQUITDuringTheFinale", kSigquit, Phase::kFinale, false},
    {"SIGQUITDuringTheOpeningOutputStopped", kSigquit, Phase::kOpening, true},
    {"CtrlCMidTune", kCtrlC, Phase::kMidTune, false},
    {"CtrlCDuringTheFinaleOutputStopped", kCtrlC, Phase::kFinale, true},
    {"CtrlBackslashInThePauseBeforeTheFinale", kCtrlBackslash, Phase::kPauseBeforeTheFinale, false},
    {"CtrlBackslashDuringTheOpeningOutputStopped", kCtrlBackslash, Phase::kOpening, true},
};

void PrintTo(const EndingAt& row, std::ostream* out) { *out << row.name; }

class ShowEnding : public ::testing::TestWithParam<EndingAt> {};

// Nothing is drawn after the signal, the terminal gets its modes back at once
// and its reset within a deadline, the sound stops, and the process dies by
// that signal within half a second even when the terminal reads nothing.
TEST_P(ShowEnding, DiesByTheSignalAtOnceLeavingThatMomentsPictureTheModesAndSilence) {
  const EndingAt& row = GetParam();
  const Ending& ending = row.ending;
  const bool recorded = !row.output_stopped;
  const std::string audio_file = TempPath(std::string(row.name) + "_audio.raw");
  std::remove(audio_file.c_str());
  PtySession session(Show(recorded ? Audio::kDisk : Audio::kNoDevice, true, 25, 80, audio_file));
  const Moment moment = MomentOf(row.phase);
  const auto& pictures = TheShowModel().pictures;
  const std::string& anchor = pictures[moment.picture].name;
  ASSERT_TRUE(WaitForPicture(session, anchor, kShowTimeout)) << anchor << " never appeared";
  // The tune's pace as the pictures so far keep it: a device's clock (SDL's
  // disk driver runs a few percent slow) sets it, and seconds after
  // SunriseFrame8 it would put the moment off its tone.
  const auto so_far = session.Snapshots();
  const auto found_so_far = FindPicturesInOrder(so_far, pictures);
  ASSERT_TRUE(found_so_far[moment.picture]);
  const SteadyTime shown = so_far[*found_so_far[moment.picture]].first_byte;
  double pace = 1.0;
  if (moment.picture >= 2) {
    pace = SecondsBetween(so_far[*found_so_far[1]].first_byte, shown) /
           (DueSeconds(moment.picture) - DueSeconds(1));
  }
  const double seconds_after = moment.tune_seconds_after * pace;
  std::printf("%s %.3f s after %s was shown (%.3f s of the tune at %.5f s a second)%s\n",
              ending.name, seconds_after, anchor.c_str(), moment.tune_seconds_after, pace,
              row.output_stopped ? ", output stopped" : "");
  const SteadyTime at =
      shown + std::chrono::duration_cast<SteadyTime::duration>(Seconds(seconds_after));
  if (row.output_stopped) {
    std::this_thread::sleep_until(std::max(shown, at - std::chrono::milliseconds(500)));
    session.WriteInput("\x13");  // XOFF: the terminal takes no more output
  }
  std::this_thread::sleep_until(at);
  ASSERT_TRUE(session.running());
  const SteadyTime sent = std::chrono::steady_clock::now();
  if (ending.key != nullptr) {
    session.WriteInput(ending.key);
  } else {
    session.SendSignal(ending.signal);
  }
  const auto status = session.WaitForExit(3s);
  ASSERT_TRUE(status) << "still running 3 s after the signal";
  EXPECT_TRUE(status->signaled) << "exit code " << status->exit_code;
  EXPECT_EQ(status->signal, ending.signal);
  const double took = SecondsBetween(sent, status->when);
  std::printf("gone %.1f ms after the signal (within 500 ms: margin %.1f ms)\n", took * 1000,
              500 - took * 1000);
  EXPECT_LT(took, 0.5);
  EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()))
      << DescribeModes(session.TerminalModes()) << " vs " << DescribeModes(session.initial_modes());
  if (row.output_stopped) {
    session.WriteInput("\x11");  // XON: let the harness read what is left
    return;
  }

  // The picture of that moment, never a later one: a frame due just before
  // the signal may still have been on its way. The moment in show time is
  // counted from the last picture shown before the signal, not from the
  // opening, whose own moment includes the program's start (on 2 busy cores
  // under AddressSanitizer, 70 ms off the pictures the music paces).
  const auto snapshots = session.Snapshots();
  const auto found = FindPicturesInOrder(snapshots, pictures);
  ASSERT_TRUE(found[0]);
  std::size_t last_before = 0;
  while (last_before + 1 < found.size() && found[last_before + 1] &&
         snapshots[*found[last_before + 1]].first_byte <= sent) {
    ++last_before;
  }
  const double show_time =
      DueSeconds(last_before) + SecondsBetween(snapshots[*found[last_before]].first_byte, sent);
  std::size_t due = 0;
  while (due + 1 < pictures.size() && DueSeconds(due + 1) <= show_time) ++due;
  const ScreenSnapshot last = session.Snapshot();
  const bool shows_due = LooksLike(last, pictures[due].screen);
  const bool shows_one_before =
      due > 0 && show_time - DueSeconds(due) < 0.050 && LooksLike(last, pictures[due - 1].screen);
  EXPECT_TRUE(shows_due || shows_one_before) << "at " << show_time << " s the show had "
                                             << pictures[due].name << " due; the terminal shows:\n"
                                             << DescribeDifference(last, pictures[due].screen);
  EXPECT_TRUE(last.cursor_visible);
  session.Inspect([](VtermScreen& screen) {
    EXPECT_FALSE(screen.alternate_screen_active());
    EXPECT_TRUE(PenIsDefault(screen));
    EXPECT_TRUE(AutowrapIsOn(screen));
  });

  // A tone was sounding when the signal came, and the sound stopped before
  // the end: the recording ends in silence, not mid-wave.
  const std::vector<float> samples = ReadFloatSamples(audio_file);
  std::remove(audio_file.c_str());
  ASSERT_GT(samples.size(), 8192u);
  auto loudest = [&](std::size_t last) {
    float peak = 0;
    for (std::size_t i = samples.size() - last; i < samples.size(); ++i) {
      peak = std::max(peak, std::fabs(samples[i]));
    }
    return peak;
  };
  EXPECT_GT(loudest(8192), 0.01f) << "no tone in the last 8192 samples: nothing to stop";
  EXPECT_LT(loudest(48), 1e-3f) << "the recording of " << samples.size()
                                << " samples ends mid-wave";
}

INSTANTIATE_TEST_SUITE_P(Moments, ShowEnding, ::testing::ValuesIn(kEndingsAt),
                         [](const ::testing::TestParamInfo<EndingAt>& info) {
                           return std::string(info.param.name);
                         });

// A crash writes the prepared reset and gives the terminal its modes back,
// then hands the signal on: to the sanitizer's report where one is built in,
// else to the default action (a core dump).
TEST(ShowCrash, RestoresTheTerminalThenHandsTheCrashOnToThePreviousHandler) {
  PtySession session(Show(Audio::kNoDevice));
  ASSERT_TRUE(WaitForPicture(session, "OpeningScene", 5s));
  std::this_thread::sleep_for(1s);
  session.SendSignal(SIGSEGV);
  const auto status = session.WaitForExit(10s);
  ASSERT_TRUE(status) << "still running after SIGSEGV";
  EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()))
      << DescribeModes(session.TerminalModes()) << " vs " << DescribeModes(session.initial_modes());
  EXPECT_TRUE(session.Snapshot().cursor_visible);
  if (kAddressSanitizer) {
    EXPECT_NE(session.Output().find("AddressSanitizer"), std::string::npos)
        << "the sanitizer's report was lost";
  } else {
    EXPECT_TRUE(status->signaled);
    EXPECT_EQ(status->signal, SIGSEGV);
  }
}

}  // namespace
}  // namespace dawn::testing
