#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "host/signal_thread.h"
#include "host/terminfo.h"
#include "host/tty_modes.h"
#include "screen/terminal_renderer.h"
#include "screen/text_screen.h"

namespace dawn {

// What the terminal's signal path asks of the rest of the program. Called on
// the terminal's signal thread, or, for a closed terminal, on the thread whose
// write failed; so each must be safe while the show runs.
class TerminalListener {
 public:
  virtual ~TerminalListener() = default;
  // The process is ending (a terminating signal, a closed terminal): hold the
  // show where it is, so that nothing more is drawn, and silence the tone.
  // Comes first, before the terminal is restored.
  virtual void Freeze() = 0;
  // Then, once the terminal is restored: stop the sound for good.
  virtual void StopSound() = 0;
  // Ctrl-Z: before the process stops, and once it has gone on and the
  // picture is back. Time in between does not count.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
};

// The terminal the show runs on: its modes, size, signals and output. (The
// keyboard, host/keyboard.*, only counts the unread bytes on its input side.)
//
// Start puts the terminal into the show's modes (no echo, non-canonical
// input with Ctrl-C kept, autowrap off) and takes over the terminal's
// signals. It blocks SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and
// SIGWINCH in the calling thread and handles them on a thread of its own, so
// it must run before any other thread is created: threads started later
// inherit the blocked set. Signals that were ignored at Start stay ignored.
//
// On SIGINT, SIGTERM, SIGHUP and SIGQUIT (typed or sent) the show freezes:
// nothing is presented after it, so the terminal keeps that moment's picture.
// Then the tty modes are restored at once (never waiting for output to
// drain), the reset is written within a deadline (a terminal that reads
// nothing, under XOFF or on a stalled link, cannot hold the process), the
// sound stops and the process dies by the same signal. SIGTSTP suspends the
// listener, restores the terminal and stops; on resume the modes come back,
// the last presented screen is repainted (as it is on SIGWINCH) and the
// listener resumes. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes
// a prepared reset, bounded, restores the tty modes, then hands the signal on
// to the handler installed before (a sanitizer's, say) or to the default
// action. When the terminal goes away (a write fails with EPIPE or EIO) the
// listener freezes and stops the sound, the tty modes are restored and the
// process exits with kOutputClosedExitStatus, writing nothing more.
//
// Pending input is never read or flushed. One Terminal may be started at a
// time; destroy it on the thread that started it (it gives that thread its
// signal mask back).
class Terminal final : private SignalHandler {
 public:
  static constexpr int kOutputClosedExitStatus = 1;

  explicit Terminal(TerminalCapabilities capabilities, int input_fd = 0, int output_fd = 1);
  ~Terminal();  // restores the terminal, stops and joins the signal thread
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Not owned; may be set at any time (nullptr: none).
  void SetListener(TerminalListener* listener);

  void Start();
  // Shows the screen: what changed since the last frame, in one write.
  // Thread-safe.
  void Present(const TextScreen& screen);
  // Default colours, autowrap on, cursor shown where the show left it (or
  // just below the picture), tty modes exactly as they were at Start.
  // Idempotent; Present does nothing afterwards. While a signal is ending
  // the process the caller is held for good: the signal path restores.
  void Restore();

  TerminalSize size() const;

 private:
  enum class State : std::uint8_t { kIdle, kRunning, kSuspended, kRestored };

  void OnResize() override;
  void OnContinue() override;
  void OnStop() override;
  void OnTerminate(int signal) override;
  void EnterModesLocked();
  void RepaintLocked(std::string prefix);
  void RestoreLocked();
  void PublishEmergencyResetLocked();
  bool WriteAll(std::string_view bytes);
  [[noreturn]] void OutputClosed();
  TerminalListener* Listener();
  TerminalSize ReadSize() const;

  const TerminalCapabilities capabilities_;
  const int input_fd_;
  const int output_fd_;

  mutable std::mutex mutex_;  // guards everything below but the listener and the atomics
  State state_ = State::kIdle;
  TerminalRenderer renderer_;
  std::optional<TextScreen> last_;
  std::string frame_;
  TtyModes modes_{input_fd_};

  std::atomic<TerminalListener*> listener_{nullptr};
  std::atomic<bool> ending_{false};  // a signal or a closed terminal is ending the process
  int reset_fd_ = -1;                // the terminal opened anew, non-blocking, for the reset

  SignalThread signals_;
};

}  // namespace dawn
