// Labels: threaded (its cases start threads: the ThreadSanitizer tree runs them)
#include "host/keyboard.h"
#include "host/key_watch.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace dawn {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// A pseudo-terminal whose slave side is in non-canonical mode, like the show's tty.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios modes{};
    ASSERT_EQ(tcgetattr(slave_, &modes), 0);
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &modes), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  void Type(char c) { ASSERT_EQ(write(master_, &c, 1), 1); }
  // Types c once the thread `waiter` is blocked waiting for input: a key typed
  // before the wait began does not count, and on a loaded machine a fixed sleep
  // did not make sure that it had begun.
  void TypeWhileWaiting(pid_t waiter, char c) {
    const auto give_up = SteadyClock::now() + milliseconds(5000);
    while (!InEpollWait(waiter) && SteadyClock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    Type(c);
  }
  static bool InEpollWait(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    in >> number;
#ifdef SYS_epoll_wait
    if (number == SYS_epoll_wait) return true;
#endif
    return number == SYS_epoll_pwait;
  }
  int Unread() const {
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }
  // Waits for typed bytes to reach the slave side.
  void AwaitUnread(int count) {
    const auto give_up = SteadyClock::now() + milliseconds(1000);
    while (Unread() < count && SteadyClock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(1));
    }
  }

  int master_ = -1;
  int slave_ = -1;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST_F(PseudoTerminal, KeyDuringAWaitEndsItAndStaysUnread) {
  Keyboard keyboard(slave_);
  std::thread typist([this, waiter = gettid()] { TypeWhileWaiting(waiter, 'x'); });
  const auto start = SteadyClock::now();
  const bool by_key = keyboard.WaitForKeyUntil(start + milliseconds(3000));
  const auto waited = SteadyClock::now() - start;
  typist.join();
  EXPECT_TRUE(by_key);
  EXPECT_LT(waited, milliseconds(2000));
  EXPECT_EQ(Unread(), 1);
}

TEST_F(PseudoTerminal, KeyAlreadyWaitingDoesNotEndALaterWaitNorSpin) {
  Keyboard keyboard(slave_);
  Type('a');
  AwaitUnread(1);
  const double cpu_before = ThreadCpuSeconds();
  const auto start = SteadyClock::now();
  EXPECT_FALSE(keyboard.WaitForKeyUntil(start + milliseconds(150)));
  EXPECT_GE(SteadyClock::now() - start, milliseconds(150));
  // A second wait, with the byte still there, is not ended by it either.
  EXPECT_FALSE(keyboard.WaitForKeyUntil(SteadyClock::now() + milliseconds(100)));
  EXPECT_LT(ThreadCpuSeconds() - cpu_before, 0.05);
  EXPECT_EQ(Unread(), 1);

  // Yet a new key still ends a wait.
  std::thread typist([this, waiter = gettid()] { TypeWhileWaiting(waiter, 'b'); });
  EXPECT_TRUE(keyboard.WaitForKeyUntil(SteadyClock::now() + milliseconds(3000)));
  typist.join();
  EXPECT_EQ(Unread(), 2);
}

TEST_F(PseudoTerminal, HungUpTerminalLetsTheWaitRunOutWithoutSpinning) {
  Keyboard keyboard(slave_);
  close(master_);
  master_ = -1;
  const double cpu_before = ThreadCpuSeconds();
  const auto start = SteadyClock::now();
  EXPECT_FALSE(keyboard.WaitForKeyUntil(start + milliseconds(150)));
  EXPECT_GE(SteadyClock::now() - start, milliseconds(150));
  EXPECT_FALSE(keyboard.WaitForKeyUntil(SteadyClock::now() + milliseconds(50)));
  EXPECT_LT(ThreadCpuSeconds() - cpu_before, 0.05);
}

// --loop's key: input already waiting is not one; the first key typed after
// calls back once, on the watch's thread; what was typed can then be thrown away.
TEST_F(PseudoTerminal, KeyWatchCallsBackOnceOnTheFirstNewKeyAndTheInputCanBeDiscarded) {
  Type('a');
  AwaitUnread(1);
  std::atomic<int> calls{0};
  std::atomic<bool> on_main_thread{false};
  const auto main_thread = std::this_thread::get_id();
  {
    KeyWatch watch(slave_, [&] {
      on_main_thread = std::this_thread::get_id() == main_thread;
      ++calls;
    });
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(calls, 0) << "input waiting at the start counted as a key";
    // Typed until it is seen: a byte typed before the watch's wait began would not count.
    const auto give_up = SteadyClock::now() + milliseconds(3000);
    for (char c = 'b'; calls == 0 && SteadyClock::now() < give_up; c = c == 'z' ? 'b' : c + 1) {
      Type(c);
      std::this_thread::sleep_for(milliseconds(50));
    }
    ASSERT_EQ(calls, 1);
    Type('!');
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(calls, 1) << "called back again";
  EXPECT_FALSE(on_main_thread);
  EXPECT_GT(Unread(), 2);
  KeyWatch::DiscardTypedInput(slave_);
  EXPECT_EQ(Unread(), 0);
}

TEST(Keyboard, AKeyWatchWithNoKeyEndsWhenDestroyed) {
  std::atomic<int> calls{0};
  const auto start = SteadyClock::now();
  { const KeyWatch watch(-1, [&] { ++calls; }); }
  EXPECT_LT(SteadyClock::now() - start, milliseconds(1000));
  EXPECT_EQ(calls, 0);
}

TEST(Keyboard, InputThatIsNotATerminalNeverEndsAWait) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  Keyboard keyboard(pipe_fds[0]);
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(write(pipe_fds[1], "k", 1), 1);
  });
  const auto start = SteadyClock::now();
  EXPECT_FALSE(keyboard.WaitForKeyUntil(start + milliseconds(120)));
  EXPECT_GE(SteadyClock::now() - start, milliseconds(120));
  writer.join();
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(Keyboard, WaitEndsAtItsAbsoluteDeadline) {
  Keyboard keyboard(-1);
  const auto deadline = SteadyClock::now() + milliseconds(60);
  EXPECT_FALSE(keyboard.WaitForKeyUntil(deadline));
  const auto late = SteadyClock::now() - deadline;
  EXPECT_GE(late, milliseconds(0));
  EXPECT_FALSE(keyboard.WaitForKeyUntil(deadline));  // already past: at once
}

TEST(Keyboard, KeyPressedFromAnotherThreadEndsTheWaitInProgressOnly) {
  Keyboard keyboard(-1);
  keyboard.PressKey();  // before the wait: does not count
  EXPECT_FALSE(keyboard.WaitForKeyUntil(SteadyClock::now() + milliseconds(60)));

  std::atomic<bool> ended{false};
  std::thread window([&] {
    // Keeps pressing, so one press surely falls inside the wait.
    while (!ended) {
      keyboard.PressKey();
      std::this_thread::sleep_for(milliseconds(5));
    }
  });
  EXPECT_TRUE(keyboard.WaitForKeyUntil(SteadyClock::now() + std::chrono::seconds(30)));
  ended = true;
  window.join();
}

}  // namespace
}  // namespace dawn
