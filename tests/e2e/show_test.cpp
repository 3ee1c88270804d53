// The built program as users meet it: in a pseudo-terminal read back by
// libvterm, with sound through SDL's disk or dummy driver, a private PulseAudio
// daemon's null sink, or no sound device.
// Each test is one run of the show; ctest runs them side by side.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "app/show_output.h"
#include "host/sdl_audio.h"
#include "music/mml.h"
#include "screen/cp437.h"
#include "testing/heard_show.h"
#include "testing/pty_session.h"
#include "testing/rep_scan.h"
#include "testing/show_model.h"
#include "testing/sound_server.h"
#include "testing/tone_analysis.h"
#include "tests/e2e/show_run.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

// Every heard tone against the tune: its onset within `onset_tolerance_s` of
// the strings' through the offset fitted to all of them, its pitch within 1%,
// and, given a tolerance, its length (but the last one's, which the end may
// cut). Prints the worst onset error and the margin left. Returns the fit.
OnsetFit ExpectTonesFollowTheTune(const std::vector<HeardTone>& heard,
                                  const std::vector<DueTone>& tones, double onset_tolerance_s,
                                  std::optional<double> length_tolerance_s) {
  const OnsetFit fit = FitOnsets(heard, tones);
  std::optional<std::size_t> first_off_pitch;
  for (std::size_t i = 0; i < heard.size() && i < tones.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    EXPECT_NEAR(fit.errors_seconds[i], 0, onset_tolerance_s);
    const double due_length = TicksToSeconds(tones[i].entry.duration_ticks);
    if (length_tolerance_s && i + 1 < heard.size()) {
      EXPECT_NEAR(heard[i].end_seconds - heard[i].onset_seconds, due_length, *length_tolerance_s);
    }
    if (heard[i].end_seconds - heard[i].onset_seconds > 0.02) {
      const double pitch_tolerance_hz = 0.01 * tones[i].entry.frequency_hz;
      EXPECT_NEAR(heard[i].frequency_hz, tones[i].entry.frequency_hz, pitch_tolerance_hz);
      const bool off_pitch =
          std::fabs(heard[i].frequency_hz - tones[i].entry.frequency_hz) > pitch_tolerance_hz;
      if (off_pitch && !first_off_pitch && i > 0) first_off_pitch = i;
    }
  }
  // A tone heard in two (the sound broke off inside it) puts each later heard
  // tone against the one due before it: say where it broke, and for how long.
  if (first_off_pitch) {
    const std::size_t i = *first_off_pitch;
    const double due_hz = tones[i].entry.frequency_hz;
    std::printf(
        "heard tone %zu, at %.3f s of the recording, is off its pitch (%.1f Hz, due %.1f Hz); "
        "it began %.1f ms after the one before it ended (%.1f Hz)\n",
        i, heard[i].onset_seconds, heard[i].frequency_hz, due_hz,
        (heard[i].onset_seconds - heard[i - 1].end_seconds) * 1000, heard[i - 1].frequency_hz);
  }
  std::printf(
      "tones heard %zu of %zu, worst onset error against the fit %.3f ms (tone %zu), "
      "tolerance %.1f ms, margin %.3f ms; first tone %+.3f ms off the fit\n",
      heard.size(), tones.size(), fit.worst_error_seconds * 1000, fit.worst_tone,
      onset_tolerance_s * 1000, (onset_tolerance_s - fit.worst_error_seconds) * 1000,
      fit.errors_seconds.empty() ? 0.0 : fit.errors_seconds.front() * 1000);
  return fit;
}

// The sound servers the show is heard through, each as its desktops run it:
// PulseAudio (the private daemon ./test.sh starts, or one of the case's own)
// and PipeWire with WirePlumber and pipewire-pulse (always the case's own,
// under the build tree). The show speaks PulseAudio's protocol to both.
enum class Server : std::uint8_t { kPulseAudio, kPipeWire };

struct ServerCase {
  const char* name;
  Server server;
  bool own;  // a server of the case's own, which it may stop
};

void PrintTo(const ServerCase& run, std::ostream* out) { *out << run.name; }

// The server and the sink of a case, and what its clients need to reach it.
struct CaseServer {
  std::optional<OwnSoundServer> own;
  PulseSink sink;
  std::vector<std::pair<std::string, std::string>> environment;
};

std::optional<CaseServer> ServerFor(const ServerCase& run, std::string& why_not) {
  CaseServer server;
  if (!run.own && run.server == Server::kPulseAudio) {
    const std::optional<PulseSink> sink = FindPulseSink(why_not);
    if (!sink) return std::nullopt;
    server.sink = *sink;
    server.environment.emplace_back("PULSE_SERVER", sink->server);
    return server;
  }
  const char* script =
      run.server == Server::kPulseAudio ? "pulse-daemon.sh" : "pipewire-daemon.sh";
  std::optional<OwnSoundServer> own =
      OwnSoundServer::Start(std::string(DAWN_SCRIPTS_DIR) + "/" + script,
                            std::string(DAWN_SERVERS_DIR) + "/" + run.name, why_not);
  if (!own) return std::nullopt;
  server.own.emplace(std::move(*own));
  server.sink = server.own->sink();
  server.environment = server.own->environment();
  return server;
}

PtyProgram ShowAt(const CaseServer& server) {
  PtyProgram program = Show(Audio::kPulse);
  for (const auto& [name, value] : server.environment) {
    program.environment.emplace_back(name, value);
  }
  program.environment.emplace_back("PULSE_SINK", server.sink.name);
  return program;
}

// A null sink hands its monitor what it renders, ahead of its own clock by
// the latency its monitor asks for: at 1 ms the recording is within a
// millisecond of what the server counts as heard (at 4 ms, 3 ms early).
constexpr int kMonitorLatencyMs = 1;

// The first tone due after `tick` that lasts 80 ms or more.
std::size_t LongToneAfter(const std::vector<DueTone>& tones, std::int64_t tick) {
  std::size_t tone = 0;
  while (tone < tones.size() &&
         (tones[tone].tick < tick || TicksToSeconds(tones[tone].entry.duration_ticks) < 0.08)) {
    ++tone;
  }
  return tone;
}

// Sleeps until 40 ms into the first long tone after `picture`, timed from
// when the picture came (on the heard beat); returns when that was.
std::optional<SteadyTime> IntoALongToneAfter(PtySession& session, const std::string& picture,
                                             const std::vector<DueTone>& tones) {
  const auto shown = WaitForPicture(session, picture, 30s);
  if (!shown) return std::nullopt;
  const std::int64_t tick = Picture(picture).due_tick;
  const std::size_t tone = LongToneAfter(tones, tick);
  if (tone >= tones.size()) return std::nullopt;
  std::this_thread::sleep_until(*shown + Seconds(TicksToSeconds(tones[tone].tick - tick) + 0.040));
  return std::chrono::steady_clock::now();
}

// How long after `from` the recording last held a sound, up to `until`.
double SilentAfterMs(const MonitorRecording& recording, SteadyTime from, SteadyTime until) {
  const std::vector<float>& samples = recording.samples();
  const double rate = recording.sample_rate_hz();
  const auto end = std::min(samples.size(), static_cast<std::size_t>(std::max(
                                                0.0, recording.SampleAt(until))));
  std::size_t last_loud = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (std::fabs(samples[i]) > 0.002f) last_loud = i;
  }
  return (static_cast<double>(last_loud) - recording.SampleAt(from)) * 1000.0 / rate;
}

class ShowAtSoundServer : public ::testing::TestWithParam<ServerCase> {};

// The whole show at the server's null sink, its monitor recorded by parec:
// every tone whole at its place in the tune, each picture the music paces (the
// opening too) when its note is heard, the end cutting the tune off. Then a
// second show: Ctrl-Z and Ctrl-C each in the middle of a note silence the sink
// at once, and after fg the note goes on. Times are counted in the
// recording's own samples; the terminal's are put on the same clock by the
// times parec's chunks arrived.
TEST_P(ShowAtSoundServer, EveryToneAndPictureOnItsNoteAndEachStopSilencesTheSinkAtOnce) {
  std::string why_not;
  const std::optional<CaseServer> server = ServerFor(GetParam(), why_not);
  if (!server) {
    if (GetParam().own) FAIL() << why_not;
    GTEST_SKIP() << why_not;
  }
  const int rate = SdlAudio::kRequestedRateHz;
  MonitorRecording recording(server->sink, rate, kMonitorLatencyMs);
  ASSERT_TRUE(recording.WaitForSamples(5s)) << "parec recorded nothing from "
                                            << server->sink.monitor() << ": "
                                            << recording.ParecMessages();
  const PtyProgram program = ShowAt(*server);
  PtySession session(program);
  const auto status = session.WaitForExit(kShowTimeout);
  // What the sink still holds plays out, then silence.
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  ASSERT_TRUE(status) << "the show did not end";
  EXPECT_FALSE(recording.parec_ended_early()) << "parec ended: " << recording.ParecMessages();
  ExpectPicturesInOrder(session.Snapshots(), ColorForm::kTrueColor);
  ExpectFinaleLeftOnTheTerminal(session, *status, ColorForm::kTrueColor);
  const std::string stray = StrayText(session.Output());
  EXPECT_TRUE(stray.empty()) << "bytes that are not the show's: \"" << stray << "\"";

  const std::vector<float>& samples = recording.samples();
  const std::vector<HeardTone> heard = FindTones(samples, rate);
  const std::vector<DueTone> tones = DueTones(TheShowModel().music);
  std::printf(
      "recorded %.3f s; sink clock %+.1f ppm fast by the steady clock; chunks arrived %.2f ms "
      "(median) and %.2f ms (least) after the map\n",
      static_cast<double>(samples.size()) / rate, recording.fast_ppm(),
      recording.median_arrival_lag_ms(), recording.lowest_arrival_lag_ms());
  ASSERT_FALSE(heard.empty()) << "nothing was heard in " << samples.size() << " samples";
  ASSERT_LE(heard.size(), tones.size()) << "more tones heard than the tune has";
  // Onsets: the goal, 3 ms, is the benchmark's; this guards against tones out
  // of place by a buffer or more, with room for a loaded machine. Lengths: a
  // tone the stream ran dry in, or whose start was lost, is short.
  const double tune_start = ExpectTonesFollowTheTune(heard, tones, 0.010, 0.002).offset_seconds;

  // Cut off: the show ends before the tune does, and the rest of the tune is
  // never heard though the recording goes on past the next tone's time; the
  // sound is over by the program's exit.
  ASSERT_LT(heard.size(), tones.size()) << "the whole tune was heard: nothing was cut off";
  const double next_due = TicksToSeconds(tones[heard.size()].tick);
  EXPECT_LT(heard.back().end_seconds - tune_start, next_due);
  EXPECT_GT(static_cast<double>(samples.size()) / rate - tune_start, next_due + 0.1)
      << "the recording ended before the next tone was due";
  const double exit_seconds = recording.SampleAt(status->when) / rate;
  std::printf("sound ended %.1f ms before the program's exit; next tone due %.1f ms after it\n",
              (exit_seconds - heard.back().end_seconds) * 1000,
              (next_due + tune_start - exit_seconds) * 1000);
  EXPECT_LT(heard.back().end_seconds, exit_seconds);

  // Each picture the music paces, the opening too, on the terminal when its
  // note is heard.
  std::string problem;
  const auto cues =
      SunriseCuesAgainstHeard(session.Snapshots(), recording, heard, tones, problem, true);
  ASSERT_FALSE(cues.empty()) << problem;
  for (const CueAgainstHeard& cue : cues) {
    SCOPED_TRACE(cue.name);
    // The goal, 2 ms, is the benchmark's; the fault this guards put pictures
    // 12 to 20 ms before their notes, and the opening 19 to 44 ms.
    constexpr double kToleranceMs = 10.0;
    std::printf("%s picture minus heard %+.1f ms (tolerance %.0f ms, margin %.1f ms)\n",
                cue.name.c_str(), cue.picture_minus_heard_ms, kToleranceMs,
                kToleranceMs - std::fabs(cue.picture_minus_heard_ms));
    EXPECT_NEAR(cue.picture_minus_heard_ms, 0, kToleranceMs);
  }

  // The stops, in a second show (two at one sink would be heard together).
  // The goal is 20 ms; the guard leaves room for a loaded machine.
  constexpr double kSilenceToleranceMs = 50.0;
  MonitorRecording stops(server->sink, rate, kMonitorLatencyMs);
  ASSERT_TRUE(stops.WaitForSamples(5s)) << stops.ParecMessages();
  PtySession second(program);
  const auto suspended = IntoALongToneAfter(second, "SunriseFrame1", tones);
  ASSERT_TRUE(suspended);
  second.WriteInput("\x1a");
  ASSERT_TRUE(second.WaitForStopped(2s)) << "Ctrl-Z did not stop the show";
  std::this_thread::sleep_until(*suspended + 500ms);
  const SteadyTime continued = std::chrono::steady_clock::now();
  second.SendSignal(SIGCONT);
  ASSERT_TRUE(second.WaitForContinued(2s));
  const auto interrupted = IntoALongToneAfter(second, "SunriseFrame2", tones);
  ASSERT_TRUE(interrupted);
  second.WriteInput("\x03");
  const auto interrupted_status = second.WaitForExit(2s);
  std::this_thread::sleep_for(300ms);
  stops.Stop();
  ASSERT_TRUE(interrupted_status) << "Ctrl-C did not end the show";
  // Looked for until a little before the SIGCONT: the sink renders ahead of
  // its clock, so the sound fg brings back can be placed up to a millisecond
  // before the signal.
  const double suspended_ms = SilentAfterMs(stops, *suspended, continued - 20ms);
  const double interrupted_ms =
      SilentAfterMs(stops, *interrupted, std::chrono::steady_clock::now());
  std::printf(
      "Ctrl-Z silenced the sink %.1f ms after the key, Ctrl-C %.1f ms (within %.0f ms: "
      "margins %.1f and %.1f ms)\n",
      suspended_ms, interrupted_ms, kSilenceToleranceMs, kSilenceToleranceMs - suspended_ms,
      kSilenceToleranceMs - interrupted_ms);
  for (const double silenced_ms : {suspended_ms, interrupted_ms}) {
    EXPECT_LT(silenced_ms, kSilenceToleranceMs);
    EXPECT_GT(silenced_ms, -5.0) << "the sound had stopped before the key: not a test of it";
  }
  // After fg the note cut by Ctrl-Z goes on: the first sound after the gap
  // is at the pitch of the last one before it.
  const std::vector<HeardTone> around = FindTones(stops.samples(), rate);
  const double gap_s = stops.SampleAt(continued) / rate;
  const auto after_gap = std::find_if(around.begin(), around.end(), [&](const HeardTone& tone) {
    return tone.onset_seconds >= gap_s - 0.1;
  });
  ASSERT_TRUE(after_gap != around.end() && after_gap != around.begin())
      << "no sound after fg";
  const HeardTone& before = *(after_gap - 1);
  std::printf("after fg the tone came back %.1f ms after the SIGCONT, at %.1f Hz (before: %.1f Hz)\n",
              (after_gap->onset_seconds - gap_s) * 1000, after_gap->frequency_hz,
              before.frequency_hz);
  EXPECT_NEAR(after_gap->frequency_hz, before.frequency_hz, 0.01 * before.frequency_hz);
  EXPECT_LT(after_gap->onset_seconds - gap_s, 0.5) << "the sound did not go on after fg";
}

// A server that goes away mid-show: the show goes on silently at the pace it
// had, as with a lost device, and ends as ever; nothing the sound library
// says reaches the terminal.
class ShowLosingItsSoundServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ShowLosingItsSoundServer, GoesOnSilentlyAtThePaceItHad) {
  std::string why_not;
  std::optional<CaseServer> server = ServerFor(GetParam(), why_not);
  ASSERT_TRUE(server) << why_not;
  PtySession session(ShowAt(*server));
  ASSERT_TRUE(WaitForPicture(session, "SunriseFrame3", 40s));
  const SteadyTime gone = std::chrono::steady_clock::now();
  EXPECT_TRUE(server->own->Stop()) << "the server's script could not stop it";
  std::printf("server stopped %.1f ms after SunriseFrame3 was seen\n",
              SecondsBetween(gone, std::chrono::steady_clock::now()) * 1000);
  const auto status = session.WaitForExit(kShowTimeout);
  ASSERT_TRUE(status) << "the show did not end";
  ExpectFinaleLeftOnTheTerminal(session, *status, ColorForm::kTrueColor);
  const std::string stray = StrayText(session.Output());
  EXPECT_TRUE(stray.empty()) << "bytes that are not the show's: \"" << stray << "\"";
  // The pictures after it against those before, through the tune's times.
  const auto snapshots = session.Snapshots();
  const auto& pictures = TheShowModel().pictures;
  const auto found = FindPicturesInOrder(snapshots, pictures, ColorForm::kTrueColor);
  ASSERT_TRUE(found.back()) << "not every picture appeared";
  auto shown = [&](std::size_t i) { return snapshots[*found[i]].first_byte; };
  auto due = [&](std::size_t i) { return TicksToSeconds(pictures[i].due_tick); };
  const std::size_t frame1 = PictureIndex("SunriseFrame1");
  const std::size_t frame3 = PictureIndex("SunriseFrame3");
  const std::size_t frame8 = PictureIndex("SunriseFrame8");
  double offset = 0;
  for (std::size_t i = frame1; i <= frame3; ++i) {
    offset += SecondsBetween(shown(frame1), shown(i)) - (due(i) - due(frame1));
  }
  offset /= static_cast<double>(frame3 - frame1 + 1);
  constexpr double kTolerance = 0.030;
  for (std::size_t i = frame3 + 1; i <= frame8; ++i) {
    SCOPED_TRACE(pictures[i].name);
    const double error = SecondsBetween(shown(frame1), shown(i)) - (due(i) - due(frame1)) - offset;
    std::printf("%s after the server went: %+.1f ms off the pace before (tolerance %.0f ms)\n",
                pictures[i].name.c_str(), error * 1000, kTolerance * 1000);
    EXPECT_NEAR(error, 0, kTolerance);
  }
}

void ExpectEachRoundsTuneCutOff(std::span<const float> samples);

// --loop at a sound server, which holds a second of the tune: the end of a
// round still cuts the tune off as it is heard, and the next round's tune
// follows the stand, until a key ends the show.
class ShowInALoopAtSoundServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ShowInALoopAtSoundServer, EachRoundsTuneIsCutOffWhereItEnds) {
  std::string why_not;
  const std::optional<CaseServer> server = ServerFor(GetParam(), why_not);
  ASSERT_TRUE(server) << why_not;
  const int rate = SdlAudio::kRequestedRateHz;
  MonitorRecording recording(server->sink, rate, kMonitorLatencyMs);
  ASSERT_TRUE(recording.WaitForSamples(5s)) << recording.ParecMessages();
  PtyProgram program = ShowAt(*server);
  program.arguments = {"--loop"};
  PtySession session(program);
  ASSERT_TRUE(WaitForPicture(session, "OpeningScene", kShowTimeout)) << "no opening";
  ASSERT_TRUE(WaitForPicture(session, "FinaleScene", kShowTimeout)) << "no finale";
  ASSERT_TRUE(WaitForPicture(session, "OpeningScene", kShowTimeout)) << "no second round";
  std::this_thread::sleep_for(2s);
  session.WriteInput("q");
  ASSERT_TRUE(session.WaitForExit(2s)) << "the key did not end the show";
  std::this_thread::sleep_for(300ms);
  recording.Stop();
  EXPECT_FALSE(recording.parec_ended_early()) << "parec ended: " << recording.ParecMessages();
  ExpectEachRoundsTuneCutOff(recording.samples());
}

const ServerCase kServerCases[] = {
    {.name = "ThroughPulseAudio", .server = Server::kPulseAudio, .own = false},
    {.name = "ThroughPipeWire", .server = Server::kPipeWire, .own = true},
};

std::string ServerCaseName(const ::testing::TestParamInfo<ServerCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(SoundServer, ShowAtSoundServer, ::testing::ValuesIn(kServerCases),
                         ServerCaseName);

// Each with a server of its own, to stop.
const ServerCase kLosingCases[] = {
    {.name = "OwnPulseAudio", .server = Server::kPulseAudio, .own = true},
    {.name = "OwnPipeWire", .server = Server::kPipeWire, .own = true},
};

INSTANTIATE_TEST_SUITE_P(SoundServer, ShowLosingItsSoundServer, ::testing::ValuesIn(kLosingCases),
                         ServerCaseName);

// A server of its own, apart from the one the losing case stops.
const ServerCase kLoopCases[] = {
    {.name = "OwnPulseAudioInALoop", .server = Server::kPulseAudio, .own = true},
};

INSTANTIATE_TEST_SUITE_P(SoundServer, ShowInALoopAtSoundServer, ::testing::ValuesIn(kLoopCases),
                         ServerCaseName);

// Every picture at its time in the tune, through the offset that fits them
// all (no one picture, the opening included, sets the clock of the others).
// `found`: the snapshot that first showed each of the model's pictures.
void ExpectPicturesAtTheTunesTimes(const std::vector<ScreenSnapshot>& snapshots,
                                   const std::vector<std::optional<std::size_t>>& found) {
  const auto& model = TheShowModel();
  ASSERT_EQ(found.size(), model.pictures.size());
  ASSERT_TRUE(found.back()) << "not every picture appeared";
  auto shown_at = [&](std::size_t i) { return snapshots[*found[i]].first_byte; };

  // SunriseFrame1 to SunriseFrame8, which the music paces: at the tune's
  // times. The opening is drawn before the music starts, at the program's
  // start, which a loaded machine stretches (on 2 busy cores under
  // AddressSanitizer it was seen 70 ms off the others, and over 100 ms in
  // another case): it is held to a looser bound that still finds the music
  // starting a beat off.
  constexpr double kTolerance = 0.030;
  constexpr double kOpeningTolerance = 0.250;
  const SteadyTime opening = shown_at(0);
  const std::size_t frame8 = PictureIndex("SunriseFrame8");
  auto due_at = [&](std::size_t i) {
    return TicksToSeconds(model.pictures[i].due_tick - model.pictures[0].due_tick);
  };
  double offset = 0;
  for (std::size_t i = 1; i <= frame8; ++i) {
    offset += SecondsBetween(opening, shown_at(i)) - due_at(i);
  }
  offset /= static_cast<double>(frame8);
  double worst = 0;
  for (std::size_t i = 0; i <= frame8; ++i) {
    SCOPED_TRACE(model.pictures[i].name);
    const double error = SecondsBetween(opening, shown_at(i)) - offset - due_at(i);
    std::printf("%s due %.4f s error against the fit %+.1f ms\n", model.pictures[i].name.c_str(),
                due_at(i), error * 1000);
    if (i == 0) {
      std::printf("OpeningScene: tolerance %.0f ms, margin %.1f ms\n", kOpeningTolerance * 1000,
                  (kOpeningTolerance - std::fabs(error)) * 1000);
      EXPECT_NEAR(error, 0, kOpeningTolerance);
      continue;
    }
    worst = std::max(worst, std::fabs(error));
    EXPECT_NEAR(error, 0, kTolerance);
  }
  std::printf(
      "music-paced pictures against the tune: worst %.1f ms, tolerance %.0f ms, margin %.1f ms\n",
      worst * 1000, kTolerance * 1000, (kTolerance - worst) * 1000);
  // The finale: its first stage once the three-second pause (55 ticks of the
  // 18.2 Hz clock, from the next tick) after the last music string is over,
  // then one stage a pause later each.
  const double last_return = TicksToSeconds(model.timeline.request_return_ticks.back());
  const std::size_t stage1 = PictureIndex("FinalePause1");
  const double first_stage = SecondsBetween(opening, shown_at(stage1)) - offset;
  std::printf("FinalePause1 %.4f s after the last music string returned\n",
              first_stage - last_return);
  EXPECT_GE(first_stage - last_return, 55 * kSystemTickSeconds - 0.030);
  EXPECT_LE(first_stage - last_return, 56 * kSystemTickSeconds + 0.030);
  for (std::size_t i = stage1 + 1; i < model.pictures.size(); ++i) {
    SCOPED_TRACE(model.pictures[i].name);
    const double due = TicksToSeconds(model.pictures[i].due_tick - model.pictures[i - 1].due_tick);
    const double shown = SecondsBetween(shown_at(i - 1), shown_at(i));
    std::printf("%s %.4f s after the stage before (due %.4f s)\n", model.pictures[i].name.c_str(),
                shown, due);
    EXPECT_NEAR(shown, due, 0.030);
  }
}

void ExpectPicturesAtTheTunesTimes(const PtySession& session, ColorForm form) {
  const auto snapshots = session.Snapshots();
  ExpectPicturesAtTheTunesTimes(snapshots,
                                FindPicturesInOrder(snapshots, TheShowModel().pictures, form));
}

// SDL's disk driver's recording (of one round of the show): every tone that
// sounded has its pitch and its place in the tune, and the tune is cut off
// where the show ended; by `closed`, the recording ends there too, the device
// closed with the show.
void ExpectTheTuneCutOffInTheRecording(std::span<const float> samples, bool closed = true) {
  const int rate = SdlAudio::kRequestedRateHz;
  const std::vector<HeardTone> heard = FindTones(samples, rate);
  const std::vector<DueTone> tones = DueTones(TheShowModel().music);
  ASSERT_FALSE(heard.empty()) << "nothing was heard in " << samples.size() << " samples";
  ASSERT_LE(heard.size(), tones.size()) << "more tones heard than the tune has";
  const double tune_start = ExpectTonesFollowTheTune(heard, tones, 0.002, 0.002).offset_seconds;
  // Cut off: the end of the tune is never heard, the recording stops before
  // the next tone was due, and it ends in silence, not mid-wave.
  ASSERT_LT(heard.size(), tones.size()) << "the whole tune was heard: nothing was cut off";
  const double next_due = TicksToSeconds(tones[heard.size()].tick);
  const double recording_end = static_cast<double>(samples.size()) / rate - tune_start;
  if (closed) {
    EXPECT_LT(recording_end, next_due);
  }
  ASSERT_GT(samples.size(), 48u);
  for (std::size_t i = samples.size() - 48; i < samples.size(); ++i) {
    EXPECT_LT(std::fabs(samples[i]), 1e-3f) << "sample " << i << " of " << samples.size();
  }
}

// A recording of two rounds of --loop, the stand's silence between them: each
// round's tune cut off at its end (the device plays on through the stand,
// silent).
void ExpectEachRoundsTuneCutOff(std::span<const float> samples) {
  const int rate = SdlAudio::kRequestedRateHz;
  const std::vector<HeardTone> heard = FindTones(samples, rate);
  std::size_t gap = 0;
  for (std::size_t i = 1; i < heard.size(); ++i) {
    if (heard[i].onset_seconds - heard[i - 1].end_seconds > 3.0) gap = i;
  }
  ASSERT_GT(gap, 0u) << "no stand between two tunes in the recording";
  const auto split =
      static_cast<std::size_t>((heard[gap - 1].end_seconds + heard[gap].onset_seconds) / 2 * rate);
  std::printf("the first round: %zu tones heard, then %.2f s of silence\n", gap,
              heard[gap].onset_seconds - heard[gap - 1].end_seconds);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ExpectTheTuneCutOffInTheRecording(round == 0 ? samples.first(split) : samples.subspan(split),
                                      false);
  }
}

// The runs that play the whole show untouched, one a way of starting it, each
// checking all that its way can show: every picture in order in its colour
// form, the finale left on the terminal with its modes restored, nothing on
// it but the show, REP (xterm-256color offers it; the default sends it) only
// after ASCII; and, by the row, the tune in the disk driver's recording, the
// pictures at the tune's times, or that no sound device was opened.
struct WholeShow {
  const char* name = "";
  Audio audio = Audio::kNoDevice;
  bool colorterm_truecolor = true;
  int rows = 25;
  int columns = 80;
  std::vector<std::string> arguments{};
  ColorForm form = ColorForm::kTrueColor;
  bool tune_recorded = false;     // the disk driver's file holds the tune, cut off at the end
  bool at_tunes_times = false;    // the steady clock paces it: the pictures keep the tune's time
  bool no_device_opened = false;  // the disk driver's file is never made
};

const WholeShow kWholeShows[] = {
    {.name = "TrueColorOnTheDiskDriver", .audio = Audio::kDisk, .tune_recorded = true},
    {.name = "OnTheDummyDriver", .audio = Audio::kDummy, .at_tunes_times = true},
    {.name = "WithoutASoundDevice", .at_tunes_times = true},
    // The show in the top left corner, the rest blank.
    {.name = "LargerTerminalWithoutTrueColor",
     .colorterm_truecolor = false,
     .rows = 30,
     .columns = 100,
     .form = ColorForm::kSixteen,
     .at_tunes_times = true},
    {.name = "ColorsSixteenOverridesCOLORTERMTruecolorAndRepeatAuto",
     .arguments = {"--colors=16", "--repeat=auto"},
     .form = ColorForm::kSixteen,
     .at_tunes_times = true},
    {.name = "MuteOpensNoSoundDeviceAndKeepsThePace",
     .audio = Audio::kDisk,
     .arguments = {"--mute"},
     .at_tunes_times = true,
     .no_device_opened = true},
};

void PrintTo(const WholeShow& run, std::ostream* out) { *out << run.name; }

class ShowToTheEnd : public ::testing::TestWithParam<WholeShow> {};

TEST_P(ShowToTheEnd, DrawsEveryPictureInOrderAndEndsOnTheFinale) {
  const WholeShow& run = GetParam();
  const std::string audio_file = TempPath(std::string(run.name) + "_audio.raw");
  std::remove(audio_file.c_str());
  PtyProgram program = Show(run.audio, run.colorterm_truecolor, run.rows, run.columns, audio_file);
  program.arguments = run.arguments;
  PtySession session(program);
  const auto status = session.WaitForExit(kShowTimeout);
  ASSERT_TRUE(status) << "the show did not end";
  ExpectPicturesInOrder(session.Snapshots(), run.form);
  ExpectFinaleLeftOnTheTerminal(session, *status, run.form);

  const std::string output = session.Output();
  const std::string stray = StrayText(output);
  EXPECT_TRUE(stray.empty()) << "bytes that are not the show's: \"" << stray << "\"";
  if (run.form == ColorForm::kSixteen) {
    EXPECT_EQ(output.find("38;2"), std::string::npos) << "a truecolor foreground was sent";
    EXPECT_EQ(output.find("48;2"), std::string::npos) << "a truecolor background was sent";
  }
  const RepCount reps = CountReps(output);
  std::printf("REP after ASCII %zu, after other characters %zu, after anything else %zu\n",
              reps.after_ascii, reps.after_non_ascii, reps.after_other);
  EXPECT_GT(reps.after_ascii, 0U) << "REP was not used at all";
  EXPECT_EQ(reps.after_non_ascii, 0U);
  EXPECT_EQ(reps.after_other, 0U);

  if (run.at_tunes_times) ExpectPicturesAtTheTunesTimes(session, run.form);
  if (run.tune_recorded) ExpectTheTuneCutOffInTheRecording(ReadFloatSamples(audio_file));
  if (run.no_device_opened) {
    struct stat audio {};
    EXPECT_NE(stat(audio_file.c_str(), &audio), 0) << "a sound device was opened: " << audio_file;
  }
  std::remove(audio_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(WholeShow, ShowToTheEnd, ::testing::ValuesIn(kWholeShows),
                         [](const ::testing::TestParamInfo<WholeShow>& info) {
                           return std::string(info.param.name);
                         });

// --loop, two rounds under the stand-in shell, and a key in the second: each
// round every picture in order, the finale standing its pause between them;
// by the row, each round's pictures at the tune's times, or each round's tune
// in the disk driver's recording, cut off at the round's end. The key, typed
// while the second finale stands, ends the show at once as its end does,
// with nothing left for the shell to read.
struct LoopRun {
  const char* name = "";
  Audio audio = Audio::kNoDevice;
};

const LoopRun kLoopRuns[] = {
    {.name = "WithoutASoundDevice", .audio = Audio::kNoDevice},
    {.name = "OnTheDiskDriver", .audio = Audio::kDisk},
};

void PrintTo(const LoopRun& run, std::ostream* out) { *out << run.name; }

class ShowInALoop : public ::testing::TestWithParam<LoopRun> {};

TEST_P(ShowInALoop, PlaysTwoRoundsOnTheBeatAndTheFirstKeyEndsItWithNothingLeftTyped) {
  const LoopRun& run = GetParam();
  const auto& model = TheShowModel();
  const std::string audio_file = TempPath(std::string(run.name) + "_loop_audio.raw");
  std::remove(audio_file.c_str());
  PtyProgram program = Show(run.audio, true, 25, 80, audio_file);
  program.arguments = {"--loop"};
  PtySession session(program);

  std::vector<ExpectedPicture> two_rounds = model.pictures;
  two_rounds.insert(two_rounds.end(), model.pictures.begin(), model.pictures.end());
  // Each round's opening and finale in turn, then a second into the second
  // finale's stand.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(WaitForPicture(session, "OpeningScene", kShowTimeout)) << "no opening";
    ASSERT_TRUE(WaitForPicture(session, "FinaleScene", kShowTimeout)) << "no finale";
  }
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(session.running()) << "the show ended by itself";
  const SteadyTime typed = std::chrono::steady_clock::now();
  session.WriteInput("q");
  const auto status = session.WaitForExit(2s);
  ASSERT_TRUE(status) << "the key did not end the show";
  const double took = SecondsBetween(typed, status->when);
  std::printf("gone %.1f ms after the key (within 500 ms: margin %.1f ms)\n", took * 1000,
              500 - took * 1000);
  EXPECT_LT(took, 0.5);

  // As at the end: exit 0, the finale left, the cursor below it, the modes
  // back; the key read, not left for the shell.
  ExpectFinaleLeftOnTheTerminal(session, *status, ColorForm::kTrueColor);
  EXPECT_EQ(session.TakeUnreadInput(), "");
  const std::string stray = StrayText(session.Output());
  EXPECT_TRUE(stray.empty()) << "bytes that are not the show's: \"" << stray << "\"";

  const auto snapshots = session.Snapshots();
  const auto found = FindPicturesInOrder(snapshots, two_rounds, ColorForm::kTrueColor);
  ASSERT_TRUE(found.back()) << "not every picture of both rounds appeared";
  const std::size_t count = model.pictures.size();
  std::vector<std::optional<std::size_t>> rounds[2];
  rounds[0].assign(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count));
  rounds[1].assign(found.begin() + static_cast<std::ptrdiff_t>(count), found.end());
  // The finale stood its pause, on the 18.2 Hz grid from the show's end, before the
  // opening came back; on a device the opening then waits for its first note to be
  // heard, a buffer or two of the device's after the music starts.
  const double stood =
      SecondsBetween(snapshots[*rounds[0].back()].first_byte, snapshots[*rounds[1][0]].first_byte);
  const double stand_ticks = 18 * kLoopStandSeconds + 1;
  const double heard_later = run.audio == Audio::kNoDevice ? 0 : 0.100;
  std::printf("the finale stood %.4f s (due %.4f to %.4f s, and up to %.0f ms for the device)\n",
              stood, stand_ticks * kSystemTickSeconds, (stand_ticks + 1) * kSystemTickSeconds,
              heard_later * 1000);
  EXPECT_GE(stood, stand_ticks * kSystemTickSeconds - 0.030);
  EXPECT_LE(stood, (stand_ticks + 1) * kSystemTickSeconds + heard_later + 0.030);

  if (run.audio == Audio::kNoDevice) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round + 1));
      ExpectPicturesAtTheTunesTimes(snapshots, rounds[round]);
    }
  } else {
    ExpectEachRoundsTuneCutOff(ReadFloatSamples(audio_file));
  }
  std::remove(audio_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Loop, ShowInALoop, ::testing::ValuesIn(kLoopRuns),
                         [](const ::testing::TestParamInfo<LoopRun>& info) {
                           return std::string(info.param.name);
                         });

TEST(ShowInTerminal, KeysInPausesEndThemAtOnceLeaveTheFinaleAsItIsAndStayUnread) {
  PtySession session(Show(Audio::kNoDevice));
  const auto& model = TheShowModel();
  const auto frame8 = WaitForPicture(session, "SunriseFrame8", kShowTimeout);
  ASSERT_TRUE(frame8);
  // The three-second pause begins when the last music string has been queued.
  const double pause_begins = TicksToSeconds(model.timeline.request_return_ticks.back() -
                                             Picture("SunriseFrame8").due_tick);
  // A key typed while the music plays, before any pause, is already waiting
  // when the pause begins: it must not end it.
  std::string typed = "z";
  session.WriteInput(typed);
  std::this_thread::sleep_until(*frame8 + Seconds(pause_begins + 1.0));
  ASSERT_TRUE(LooksLike(session.Snapshot(), Picture("SunriseFrame8").screen))
      << "a key typed before the three-second pause ended it";

  const char* next_pictures[] = {"FinalePause1", "FinalePause2", "FinalePause3",
                                 "FinalePause4", "FinalePause5", "FinaleScene"};
  for (const char* next : next_pictures) {
    SCOPED_TRACE(next);
    const char key = static_cast<char>('a' + typed.size() - 1);
    const SteadyTime pressed = std::chrono::steady_clock::now();
    session.WriteInput(std::string(1, key));
    typed += key;
    const auto shown = WaitForPicture(session, next, 900ms);
    ASSERT_TRUE(shown) << "the pause went on after the key";
    const double delay = SecondsBetween(pressed, *shown);
    std::printf("%s shown %.1f ms after the key (within 100 ms: margin %.1f ms)\n", next,
                delay * 1000, 100 - delay * 1000);
    EXPECT_LT(delay, 0.1);
    std::this_thread::sleep_for(300ms);
  }
  const auto status = session.WaitForExit(5s);
  ASSERT_TRUE(status);
  ExpectFinaleLeftOnTheTerminal(session, *status, ColorForm::kTrueColor);
  EXPECT_EQ(session.TakeUnreadInput(), typed);
}

// The keys users end or suspend a show with reach it as signals: the show
// keeps the terminal's signal keys working, in a loop too, where neither a
// stop nor a resize is taken for the key that ends it.
TEST(ShowInTerminal, CtrlCAndCtrlZOnTheKeyboardActAsTheirSignals) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--loop"}}) {
    SCOPED_TRACE(arguments.empty() ? "one run" : "in a loop");
    PtyProgram program = Show(Audio::kNoDevice);
    program.arguments = arguments;
    {
      PtySession session(program);
      ASSERT_TRUE(WaitForPicture(session, "OpeningScene", 5s));
      std::this_thread::sleep_for(500ms);
      session.WriteInput("\x03");
      const auto status = session.WaitForExit(500ms);
      ASSERT_TRUE(status) << "Ctrl-C did not end the show";
      EXPECT_TRUE(status->signaled);
      EXPECT_EQ(status->signal, SIGINT);
      EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()));
    }
    PtySession session(program);
    ASSERT_TRUE(WaitForPicture(session, "OpeningScene", 5s));
    std::this_thread::sleep_for(500ms);
    session.WriteInput("\x1a");
    ASSERT_TRUE(session.WaitForStopped(1s)) << "Ctrl-Z did not stop the show";
    EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()));
    session.SendSignal(SIGCONT);
    EXPECT_TRUE(session.WaitForContinued(1s));
    session.Resize(30, 100);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(session.running()) << "the stop or the resize ended the show";
    session.SendSignal(SIGTERM);
    const auto status = session.WaitForExit(2s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->signaled);
    EXPECT_EQ(status->signal, SIGTERM);
  }
}

TEST(ShowInTerminal, StoppedShowGivesTheTerminalBackAndRepaintsWhenItGoesOn) {
  PtySession session(Show(Audio::kNoDevice));
  const double moment = RandomMoment(1.0, 50.0);
  std::printf("SIGTSTP at %.3f s\n", moment);
  std::this_thread::sleep_until(session.start_time() + Seconds(moment));
  session.SendSignal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped(1s)) << "SIGTSTP did not stop the show";
  session.WaitForQuiet(50ms, 1s);

  const auto& pictures = TheShowModel().pictures;
  std::size_t shown_before = 0;
  {
    const auto snapshots = session.Snapshots();
    const auto found = FindPicturesInOrder(snapshots, pictures);
    while (shown_before + 1 < found.size() && found[shown_before + 1]) ++shown_before;
  }
  EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()))
      << DescribeModes(session.TerminalModes()) << " vs " << DescribeModes(session.initial_modes());
  EXPECT_TRUE(session.Snapshot().cursor_visible);
  session.Inspect([](VtermScreen& screen) {
    EXPECT_TRUE(PenIsDefault(screen));  // these probes print on the picture
    EXPECT_TRUE(AutowrapIsOn(screen));
  });

  std::this_thread::sleep_for(500ms);
  session.SendSignal(SIGCONT);
  ASSERT_TRUE(session.WaitForContinued(1s));
  // Repainted: the picture of the moment is whole again, probes gone.
  const bool repainted = session.WaitForScreen(
      [&](const VtermScreen& screen) {
        const ScreenSnapshot now = TakeSnapshot(screen);
        for (std::size_t i = shown_before; i < pictures.size(); ++i) {
          if (LooksLike(now, pictures[i].screen)) return true;
        }
        return false;
      },
      1s);
  EXPECT_TRUE(repainted) << "after resuming, the terminal does not show the show's picture";
  EXPECT_EQ(session.TerminalModes().c_lflag & (ICANON | ECHO), 0u) << "the show's modes are back";

  const auto status = session.WaitForExit(kShowTimeout);
  ASSERT_TRUE(status) << "the show did not end";
  ExpectFinaleLeftOnTheTerminal(session, *status, ColorForm::kTrueColor);
}

TEST(ShowInTerminal, ResizingClipsThePictureAndRestoresItWhole) {
  PtySession session(Show(Audio::kNoDevice));
  ASSERT_TRUE(WaitForPicture(session, "OpeningScene", 5s));
  const auto& pictures = TheShowModel().pictures;
  auto shows_a_picture = [&](const VtermScreen& screen) {
    const ScreenSnapshot now = TakeSnapshot(screen);
    return std::any_of(pictures.begin(), pictures.end(),
                       [&](const ExpectedPicture& p) { return LooksLike(now, p.screen); });
  };
  const std::pair<int, int> sizes[] = {{5, 20}, {20, 60},  {40, 120}, {25, 80},
                                       {5, 20}, {40, 120}, {25, 80}};
  for (const auto& [rows, columns] : sizes) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    std::this_thread::sleep_for(700ms);
    const SteadyTime resized = std::chrono::steady_clock::now();
    session.Resize(rows, columns);
    const bool clipped = session.WaitForScreen(shows_a_picture, 1s);
    std::printf("%dx%d: %s %.1f ms after the resize (within 1 s)\n", columns, rows,
                clipped ? "the picture whole" : "no picture",
                SecondsBetween(resized, std::chrono::steady_clock::now()) * 1000);
    if (!clipped) {
      // What the nearest picture shows differently.
      const ScreenSnapshot shown = session.Snapshot();
      std::string nearest;
      for (const ExpectedPicture& picture : pictures) {
        std::string difference = picture.name + ":\n" + DescribeDifference(shown, picture.screen);
        if (nearest.empty() || difference.size() < nearest.size()) nearest = std::move(difference);
      }
      ADD_FAILURE() << "not the show's picture, clipped to the terminal; nearest " << nearest;
    }
    ASSERT_TRUE(session.running());
  }
  const auto status = session.WaitForExit(kShowTimeout);
  ASSERT_TRUE(status) << "the show did not end";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->exit_code, 0);
  const std::string difference =
      DescribeDifference(session.Snapshot(), Picture("FinaleScene").screen);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(ShowInTerminal, TerminalGoingAwayEndsTheShowWithinASecondWithoutSpinning) {
  PtySession session(Show(Audio::kNoDevice));
  const double moment = RandomMoment(1.0, 30.0);
  std::printf("terminal closed at %.3f s\n", moment);
  std::this_thread::sleep_until(session.start_time() + Seconds(moment));
  const SteadyTime closed = std::chrono::steady_clock::now();
  session.CloseMaster();
  const auto status = session.WaitForExit(3s);
  ASSERT_TRUE(status) << "still running after the terminal went away";
  EXPECT_LT(SecondsBetween(closed, status->when), 1.0);
  const double cpu = status->user_cpu_seconds + status->system_cpu_seconds;
  const double lifetime = SecondsBetween(session.start_time(), status->when);
  std::printf(
      "gone %.1f ms after the terminal closed (within 1 s); CPU %.3f s over %.3f s "
      "(at most %.3f s)\n",
      SecondsBetween(closed, status->when) * 1000, cpu, lifetime, 0.05 * lifetime + 0.3);
  EXPECT_LT(cpu, 0.05 * lifetime + 0.3);
}

TEST(ShowWithoutTerminal, OutputToAFileAndNoInputRunsThroughAndExitsZero) {
  const std::string out_path = TempPath("stdout.txt");
  const std::string err_path = TempPath("stderr.txt");
  const auto status = RunWithoutTerminal(Show(Audio::kNoDevice), out_path, err_path, kShowTimeout);
  ASSERT_TRUE(status) << "the show did not end";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->exit_code, 0);

  std::ifstream out(out_path, std::ios::binary);
  std::stringstream bytes;
  bytes << out.rdbuf();
  VtermScreen replay(25, 80);
  replay.Write(bytes.str());
  const std::string difference =
      DescribeDifference(TakeSnapshot(replay), Picture("FinaleScene").screen);
  EXPECT_TRUE(difference.empty()) << "the file does not end on the finale:\n" << difference;
  struct stat err_stat {};
  ASSERT_EQ(stat(err_path.c_str(), &err_stat), 0);
  EXPECT_EQ(err_stat.st_size, 0) << "the show wrote to stderr";
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
}

}  // namespace
}  // namespace dawn::testing
