// Labels: threaded (its cases start threads: the ThreadSanitizer tree runs them)
#include "host/program_end.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_clock.h"
#include "music/clocked_music_services.h"
#include "music/note_timer.h"
#include "music/simulated_clock.h"

namespace dawn {
namespace {

using std::chrono::milliseconds;

// Thrown by the at_end hook in place of ending the process, so that control leaves EndProgram and
// comes back to the test, which can then look at the recorded events.
struct Exited {
  int code;
};

TEST(ProgramEnd, StartsPresentsStopsThenRunsTheEnd) {
  std::vector<std::string> steps;
  SimulatedClock clock;
  NoteTimer timer(clock);
  MusicHooks hooks;
  // The hooks append a "+" when the timer is still playing as they run, so one list pins both the
  // order of the steps and the moment the sound stops: after the present and before the end.
  hooks.before_wait = [&] { steps.push_back(timer.Playing() ? "present+" : "present"); };
  hooks.before_start = [&] { steps.push_back(timer.Playing() ? "start+" : "start"); };
  hooks.at_end = [&] { steps.push_back(timer.Playing() ? "end+" : "end"); };
  ClockedMusicServices services(clock, timer, hooks);
  services.PlayMusic("T255MBCDEFG");
  services.EndProgram();
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "present+", "end"}));
}

TEST(ProgramEnd, QuickExitEndsTheProcessWithItsCodeAfterFlushing) {
  // The threadsafe style runs the test binary afresh for the child instead of only forking, so the
  // child does not start as a copy of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fputs("unflushed", stderr);
        QuickExit(0);
      },
      ::testing::ExitedWithCode(0), "unflushed");
}

class HostServices : public ::testing::Test {
 protected:
  HostServices() {
    hooks_.before_wait = [this] { events_.push_back(output_->Playing() ? "present+" : "present"); };
    hooks_.at_end = [this] {
      events_.push_back(output_->Playing() ? "restore+" : "restore");
      events_.push_back("exit 0");
      throw Exited{0};
    };
    services_ = std::make_unique<ClockedMusicServices>(clock_, *output_, hooks_);
  }

  // The order of these members matters: the timer is built on the clock and the services on both,
  // and destruction runs in reverse, so each user goes before what it refers to.
  MusicHooks hooks_;
  HostClock clock_{-1};
  std::unique_ptr<NoteTimer> output_ = std::make_unique<NoteTimer>(clock_);
  std::vector<std::string> events_;
  std::unique_ptr<ClockedMusicServices> services_;
};

TEST_F(HostServices, PresentsBeforeWaitingOnAFullQueueOncePerRequest) {
  // At L64 a note is one entry of 6 ticks (10 ms).
  services_->PlayMusic("T255L64MB");
  // The 30 one-entry notes fit in the queue, so the request never waits and before_wait is not
  // called.
  services_->PlayMusic(std::string(30, 'C'));  // room for all: no present
  EXPECT_TRUE(events_.empty());
  // These notes no longer all fit. The "+" shows that the queue is already playing when the
  // present comes, and the single event that later waits of the same request do not present again.
  services_->PlayMusic(std::string(12, 'D'));  // eight waits, one present
  EXPECT_EQ(events_, (std::vector<std::string>{"present+"}));
}

TEST_F(HostServices, EndProgramPresentsThenStopsTheSoundBeforeRestoring) {
  services_->PlayMusic("T255MBCDEFG");
  EXPECT_TRUE(output_->Playing());
  EXPECT_THROW(services_->EndProgram(), Exited);
  EXPECT_EQ(events_, (std::vector<std::string>{"present+", "restore", "exit 0"}));
  EXPECT_FALSE(output_->Playing());
}

TEST_F(HostServices, StopSoundFromAnotherThreadReleasesAWaitingRequestAtOnce) {
  services_->PlayMusic("T32L1MB");
  const auto start = std::chrono::steady_clock::now();
  std::thread signal_path([this] {
    // The delay gives the request below time to fill the queue and block; the second stop must be
    // harmless.
    std::this_thread::sleep_for(milliseconds(50));
    output_->StopSound();
    output_->StopSound();
  });
  // 40 whole notes at tempo 32: minutes of music, cut off by the stop; a
  // waiter the stop does not wake waits on until its tone ends, 6.8 s later.
  services_->PlayMusic("CDEFGABCDEFGABCDEFGAB");
  // Taken before the join, so that the other thread's own ending is not counted in the time.
  const double took_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  signal_path.join();
  std::printf("released %.1f ms after the request began, the stop at 50 ms (at most 1000 ms)\n",
              took_ms);
  EXPECT_LT(took_ms, 1000);
  EXPECT_FALSE(output_->Playing());
}

TEST(HostServicesKeys, KeyEndsAPauseAfterThePresent) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::vector<std::string> events;
  MusicHooks hooks;
  hooks.before_wait = [&] { events.push_back("present"); };
  // The clock reads keys from the slave end; what the typist writes to the master arrives there as
  // typed input.
  HostClock clock(slave);
  NoteTimer timer(clock);
  ClockedMusicServices services(clock, timer, hooks);
  std::thread typist([&] {
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(write(master, "\r", 1), 1);
  });
  const auto start = std::chrono::steady_clock::now();
  services.SleepSeconds(3);
  typist.join();
  // Three seconds of pause would outlast this bound, so only the key can have ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
  EXPECT_TRUE(services.last_pause_ended_by_key());
  EXPECT_EQ(events, (std::vector<std::string>{"present"}));
  services.SleepSeconds(0);  // no pause: no present
  EXPECT_EQ(events.size(), 1u);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace dawn
