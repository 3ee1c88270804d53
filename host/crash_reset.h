#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace dawn {

// The terminal's last word when the process ends by a signal or a crash: the
// tty modes as they were, then a prepared reset written within a deadline.
// Everything it needs is plain data published beforehand, so that Run is
// async-signal-safe. One lives for the whole process (TheCrashReset); a test
// may make its own.
class CrashReset {
 public:
  // How long the reset may take to reach a terminal that reads slowly or not
  // at all before the process goes without it.
  static constexpr int kDeadlineMs = 200;

  // `reset_fd`: non-blocking, for the reset; -1 makes `output_fd` non-blocking
  // for the write.
  void SetFds(int input_fd, int output_fd, int reset_fd);
  void SetModes(bool have_termios, const termios& saved);
  // The bytes Run writes, from now on (at most 64: the rest is dropped).
  void Publish(std::string_view reset);
  void Arm() { active_ = true; }
  void Disarm() { active_ = false; }

  // Once per Arm: restores the modes at once (TCSANOW, no wait for output
  // to drain), then writes what the terminal takes of the reset within
  // `deadline_ms`. Async-signal-safe.
  void Run(int deadline_ms = kDeadlineMs);

  // One terminal at a time takes the crash signals: false if one already has.
  bool Claim() { return !claimed_.exchange(true); }
  // SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT run the reset, then hand the
  // signal on to the handler installed before ours, else its default action.
  // SIGPIPE is ignored while installed, so a closed terminal shows as EPIPE.
  void InstallHandlers();
  // Puts back the handlers found at InstallHandlers and gives up the claim.
  void RemoveHandlers();

 private:
  static constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  static void OnFatalSignal(int signal, siginfo_t* info, void* context);
  void HandOn(int signal, siginfo_t* info, void* context) const;

  std::atomic<bool> active_{false};
  int input_fd_ = -1;
  int output_fd_ = -1;
  int reset_fd_ = -1;
  bool have_termios_ = false;
  termios saved_{};
  char bytes_[2][64]{};
  std::size_t length_[2]{};
  std::atomic<int> current_{0};

  std::atomic<bool> claimed_{false};
  struct sigaction old_fatal_[std::size(kFatalSignals)]{};
  bool fatal_installed_[std::size(kFatalSignals)]{};
  struct sigaction old_pipe_ {};
};

CrashReset& TheCrashReset();

}  // namespace dawn
