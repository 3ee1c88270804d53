#pragma once

#include <termios.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "screen/terminal_renderer.h"
#include "screen/terminfo.h"
#include "screen/text_screen.h"

namespace dawn {

// The terminal the show runs on: the only code that touches the tty.
//
// Start puts the terminal into the show's modes (no echo, non-canonical
// input with Ctrl-C kept, autowrap off) and takes over the terminal's
// signals. It blocks SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and
// SIGWINCH in the calling thread and handles them on a thread of its own, so
// it must run before any other thread is created: threads started later
// inherit the blocked set. Signals that were ignored at Start stay ignored.
//
// On SIGINT, SIGTERM, SIGHUP and SIGQUIT the stop-sound hook runs, the
// terminal is restored and the process dies by the same signal. SIGTSTP
// restores the terminal and stops; on resume the modes come back and the last
// presented screen is repainted, as it is on SIGWINCH. A crash (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) writes a prepared reset and restores the
// tty modes before the process dies. When the terminal goes away (a write
// fails with EPIPE or EIO) the hook runs, the tty modes are restored and the
// process exits with kOutputClosedExitStatus, writing nothing more.
//
// Pending input is never read or flushed. One Terminal may be started at a
// time; destroy it on the thread that started it (it gives that thread its
// signal mask back).
class Terminal {
 public:
  static constexpr int kOutputClosedExitStatus = 1;

  explicit Terminal(TerminalCapabilities capabilities, int input_fd = 0, int output_fd = 1);
  ~Terminal();  // restores the terminal, stops and joins the signal thread
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Called before the process ends on a signal or a closed terminal, from the
  // signal thread or from the thread whose write failed, so it must be safe
  // to call while the show runs. May be set at any time.
  void SetSignalHook(std::function<void()> stop_sound);

  void Start();
  // Shows the screen: what changed since the last frame, in one write.
  // Thread-safe.
  void Present(const TextScreen& screen);
  // Default colours, autowrap on, cursor shown where the show left it (or
  // just below the picture), tty modes exactly as they were at Start.
  // Idempotent; Present does nothing afterwards.
  void Restore();

  TerminalSize size() const;

 private:
  enum class State : std::uint8_t { kIdle, kRunning, kSuspended, kRestored };

  void SignalLoop();
  void HandleStopSignal();
  void HandleTerminatingSignal(int signal);
  void EnterModesLocked();
  void RepaintLocked(std::string prefix);
  void RestoreLocked();
  void PublishEmergencyResetLocked();
  bool WriteAll(std::string_view bytes);
  [[noreturn]] void OutputClosed();
  void RunHook();
  TerminalSize ReadSize() const;

  const TerminalCapabilities capabilities_;
  const int input_fd_;
  const int output_fd_;

  mutable std::mutex mutex_;  // guards everything below but the hook
  State state_ = State::kIdle;
  TerminalRenderer renderer_;
  std::optional<TextScreen> last_;
  std::string frame_;
  bool have_termios_ = false;
  termios saved_termios_{};

  std::mutex hook_mutex_;
  std::function<void()> stop_sound_;

  sigset_t handled_signals_{};
  sigset_t saved_mask_{};
  std::atomic<bool> stopping_{false};
  std::thread signal_thread_;
};

}  // namespace dawn
