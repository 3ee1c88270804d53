// Labels: threaded (its cases start threads: the ThreadSanitizer tree runs them)
#include "host/sdl_audio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host_clock.h"
#include "music/clock.h"
#include "music/clocked_music_services.h"
#include "music/note_timer.h"
#include "testing/spectrum.h"

namespace dawn {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Points SDL at its disk driver, writing to `file`, for the test's lifetime.
class DiskAudio {
 public:
  // SDL reads these variables when it opens audio, so this object must exist before the call to
  // Open. The 1 replaces values that are already set.
  explicit DiskAudio(const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  // The variables are removed, not put back to earlier values, so the next test starts without a
  // choice of driver.
  ~DiskAudio() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

class SdlDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so this has to be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/dawn-audio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Copies the raw bytes into floats in the machine's own byte order. An incomplete float at the
  // end is dropped: 10 bytes give 2 samples.
  std::vector<float> ReadCapture(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  std::string dir_;
};

struct Tone {
  std::uint32_t frequency_hz;
  std::int64_t tone_ticks;
  std::int64_t silence_ticks;
};
constexpr Tone kSequence[] = {{440, 60, 25}, {880, 60, 25}, {3951, 50, 25}, {262, 70, 25}};

// With the table above this is 85 + 85 + 75 + 95 = 340 ticks.
std::int64_t SequenceTicks() {
  std::int64_t ticks = 0;
  for (const Tone& tone : kSequence) ticks += tone.tone_ticks + tone.silence_ticks;
  return ticks;
}

// Queues all entries before Start, then blocks until the last one's time is over. Frequency 0 is a
// rest.
void PlaySequence(NoteTimer& timer) {
  for (const Tone& tone : kSequence) {
    timer.Add({tone.frequency_hz, tone.tone_ticks});
    timer.Add({0, tone.silence_ticks});
  }
  timer.Start();
  timer.WaitUntilPlayedOut();
}

// The host's time line and timer, no keyboard.
struct HostTimer {
  // Members are built in the order of declaration, so the clock must stand above the timer that is
  // constructed from it.
  HostClock clock{-1};
  NoteTimer timer{clock};
};

// The inode tells which file descriptor 2 refers to. Equal values before and after Open show that
// stderr leads to the same place as before.
ino_t StderrInode() {
  struct stat info {};
  fstat(STDERR_FILENO, &info);
  return info.st_ino;
}

TEST_F(SdlDiskTest, CaptureHoldsTheSequenceAtItsExactSamplesAndPitches) {
  const std::string file = dir_ + "/capture.raw";
  DiskAudio disk(file);
  const ino_t stderr_before = StderrInode();
  HostTimer host;
  auto audio = SdlAudio::Open(host.timer, host.clock);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(StderrInode(), stderr_before);
  const int rate_hz = audio->sample_rate_hz();
  ASSERT_EQ(rate_hz, SdlAudio::kRequestedRateHz);
  const auto sample_of = [&](std::int64_t tick) {
    return SampleRate(rate_hz).SampleOf(MusicTicks(tick)).count();
  };

  PlaySequence(host.timer);
  EXPECT_FALSE(host.timer.device_lost());
  audio->StopSound();
  const std::vector<float> capture = ReadCapture(file);
  ASSERT_GT(capture.size(), static_cast<std::size_t>(sample_of(SequenceTicks())));

  // Onsets: the first loud sample after a quiet stretch.
  std::vector<std::size_t> onsets;
  std::size_t quiet = 1'000'000;
  for (std::size_t i = 0; i < capture.size(); ++i) {
    if (std::abs(capture[i]) > 0.002f) {
      if (quiet > 1000) onsets.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  ASSERT_EQ(onsets.size(), std::size(kSequence));
  std::int64_t tick = 0;
  for (std::size_t k = 0; k < onsets.size(); ++k) {
    SCOPED_TRACE(k);
    const std::int64_t expected = sample_of(tick) + static_cast<std::int64_t>(onsets[0]);
    EXPECT_LE(std::abs(static_cast<std::int64_t>(onsets[k]) - expected), 1);
    const auto from = static_cast<std::ptrdiff_t>(onsets[k]) + rate_hz / 100;
    const auto length = sample_of(kSequence[k].tone_ticks) - rate_hz / 50;
    const std::vector<float> middle(capture.begin() + from, capture.begin() + from + length);
    const double measured = audio::MeasuredFrequencyHz(middle, rate_hz);
    EXPECT_LT(std::abs(audio::Cents(measured, kSequence[k].frequency_hz)), 1.0) << measured;
    tick += kSequence[k].tone_ticks + kSequence[k].silence_ticks;
  }
  // Stopped: nothing but silence after the last tone and its fade.
  for (std::size_t i = onsets.back() + static_cast<std::size_t>(sample_of(200));
       i < capture.size(); ++i) {
    ASSERT_EQ(capture[i], 0.0f) << i;
  }
}

TEST_F(SdlDiskTest, OpenThatFailsLeavesTheTimerOnTheClockWithTheSamePacing) {
  DiskAudio disk(dir_ + "/missing/capture.raw");
  const ino_t stderr_before = StderrInode();
  HostTimer host;
  EXPECT_EQ(SdlAudio::Open(host.timer, host.clock), nullptr);
  EXPECT_EQ(StderrInode(), stderr_before);

  const auto start = SteadyClock::now();
  PlaySequence(host.timer);
  const auto played = SteadyClock::now() - start;
  const auto expected = ToNanoseconds(MusicTicks(SequenceTicks()));
  EXPECT_GE(played, expected);
  EXPECT_LT(played, expected + milliseconds(300));
}

// A busy machine or a sound server's hiccup is not a lost device: the limit
// is never under a second, and a long buffer stretches it to four buffers.
TEST(SdlAudioWatchdog, CountsADeviceLostAfterASecondOrFourBuffersWhicheverIsLonger) {
  struct Case {
    int buffer_frames;
    int sample_rate_hz;
    std::chrono::nanoseconds want;
  };
  // Four buffers of 24,000 frames at 48,000 Hz last 4 × 0.5 s = 2 s, and four of 4096 at 8000 Hz
  // last 2.048 s, so both exceed the one-second floor. With 12,000 frames the two limits meet at
  // exactly 1 s.
  const Case cases[] = {
      {1024, 48'000, milliseconds(1000)},   {512, 44'100, milliseconds(1000)},
      {12'000, 48'000, milliseconds(1000)}, {24'000, 48'000, milliseconds(2000)},
      {4096, 8000, milliseconds(2048)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.buffer_frames) + " frames at " +
                 std::to_string(c.sample_rate_hz));
    EXPECT_EQ(SdlAudio::StallLimit(c.buffer_frames, c.sample_rate_hz), c.want);
  }
}

TEST(SdlDummyDriver, IsLeftForTheSteadyClock) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  HostTimer host;
  // EXPECT rather than ASSERT lets the test go on to unsetenv after a failure, so the dummy driver
  // does not leak into later tests.
  EXPECT_EQ(SdlAudio::Open(host.timer, host.clock), nullptr);
  unsetenv("SDL_AUDIODRIVER");
}

// A sound server may take a second or two before its callbacks come steadily
// (PulseAudio's null sink now and then waits 1.9 s after the first buffer):
// that is a device starting, not one lost, and the music waits for it. Once
// started, a second without a callback (or four long buffers) is a device lost.
TEST(SdlAudioWatchdog, GivesADeviceStillStartingFiveSecondsAndAStartedOneItsStallLimit) {
  using std::chrono::microseconds;
  struct Case {
    const char* what;
    std::int64_t silent_us;
    int callbacks;
    int buffer_frames;
    bool lost;
  };
  const Case cases[] = {
      {"no callback yet", 0, 0, 1024, false},
      {"no callback in five seconds", 5'000'001, 0, 1024, true},
      {"the null sink's wait after its first buffer", 1'900'000, 1, 1024, false},
      {"still starting, at the limit", 5'000'000, 3, 1024, false},
      {"still starting, past it", 5'000'001, 3, 1024, true},
      {"started, at a second", 1'000'000, 4, 1024, false},
      {"started, past a second", 1'000'001, 4, 1024, true},
      {"started, the null sink's wait", 1'900'000, 4, 1024, true},
      {"long after the start", 1'000'001, 1000, 1024, true},
      {"four half-second buffers", 2'000'000, 4, 24'000, false},
      {"past four half-second buffers", 2'000'001, 4, 24'000, true},
      // A device whose four buffers last longer than the start's five seconds
      // is given those while it starts too.
      {"starting, four 2 s buffers", 7'000'000, 1, 96'000, false},
      {"starting, past four 2 s buffers", 8'000'001, 1, 96'000, true},
      {"started, four 2 s buffers", 8'000'000, 4, 96'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        SdlAudio::TakenForLost(microseconds(c.silent_us), c.callbacks, c.buffer_frames, 48'000),
        c.lost);
  }
}

// The watchdog's rule as it runs: SDL's disk driver 1.5 s between callbacks
// is still the music's time source, while it starts, after a silence longer
// than a started device is given.
TEST_F(SdlDiskTest, ADeviceSlowToStartIsNotTakenForLost) {
  DiskAudio disk(dir_ + "/capture.raw");
  setenv("SDL_DISKAUDIODELAY", "1500", 1);
  HostTimer host;
  auto audio = SdlAudio::Open(host.timer, host.clock);
  unsetenv("SDL_DISKAUDIODELAY");
  ASSERT_NE(audio, nullptr);
  for (int i = 0; i < 38; ++i) host.timer.Add({440, 3});
  host.timer.Start();
  // A few of the watchdog's looks past a started device's limit.
  const auto silence_wanted =
      SdlAudio::StallLimit(audio->buffer_frames(), audio->sample_rate_hz()) + milliseconds(100);
  auto silence = [&] {
    return ToNanoseconds(host.clock.Now() - host.timer.last_callback());
  };
  const auto give_up = SteadyClock::now() + milliseconds(3000);
  while (silence() < silence_wanted && SteadyClock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_GE(silence(), silence_wanted) << "the device was never silent that long";
  EXPECT_FALSE(host.timer.device_lost()) << "taken for lost while it was starting";
  audio->StopSound();
}

TEST_F(SdlDiskTest, DeviceLostMidRunHandsOverToTheClockWithoutStalling) {
  DiskAudio disk("/dev/full");
  HostTimer host;
  auto audio = SdlAudio::Open(host.timer, host.clock);
  ASSERT_NE(audio, nullptr);
  ClockedMusicServices player(host.clock, host.timer);
  player.PlayMusic("T255O4MB");
  const auto start = SteadyClock::now();
  for (int i = 0; i < 2; ++i) player.PlayMusic("L16CDEFGAB");  // 28 entries, 0.79 s
  host.timer.WaitUntilPlayedOut();
  const auto played = SteadyClock::now() - start;
  EXPECT_TRUE(host.timer.device_lost());
  const auto expected = ToNanoseconds(MusicTicks(14 * 33));
  EXPECT_GE(played, expected - milliseconds(100));
  EXPECT_LT(played, expected + milliseconds(700));
  audio->StopSound();
}

}  // namespace
}  // namespace dawn
