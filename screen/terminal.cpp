/*
 * Holds the terminal's modes and output while text screens are shown, and gives the terminal back
 * on exit, stop or crash. Start blocks the handled signals and starts a thread that takes them
 * with sigwait, so resizing, suspending and terminating run as ordinary code that shares mutex_
 * with Present. A crash handler cannot wait for that mutex; it writes a reset sequence kept ready
 * in g_emergency, which is renewed after each frame. state_ decides whether a call may draw:
 * outside kRunning, Present only remembers the screen.
 */
#include "screen/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace dawn {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr auto kStopLockWait = std::chrono::milliseconds(250);

// Lets Start leave alone what the parent process chose to ignore, as nohup does with SIGHUP.
bool StartsIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// What a crash handler may use: plain data, published before it is needed.
struct EmergencyReset {
  // Whoever exchanges this to false does the reset, so it is not sent twice.
  std::atomic<bool> active{false};
  int input_fd = -1;
  int output_fd = -1;
  bool have_termios = false;
  termios saved{};
  // One buffer is current while the other is being filled, so a crash in the middle of the copy
  // still finds the previous sequence whole.
  char bytes[2][64]{};
  std::size_t length[2]{};
  std::atomic<int> current{0};
};
EmergencyReset g_emergency;
// Signal actions and g_emergency belong to the whole process, hence one started Terminal at a
// time.
std::atomic<bool> g_terminal_started{false};
struct sigaction g_old_fatal[std::size(kFatalSignals)];
bool g_fatal_installed[std::size(kFatalSignals)];
struct sigaction g_old_pipe;

// Gives up on any error but EINTR, even on a full non-blocking output: a crash handler must not
// wait.
void WriteIgnoringErrors(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe.
void EmergencyRestore() {
  if (!g_emergency.active.exchange(false)) return;
  const int i = g_emergency.current.load();
  WriteIgnoringErrors(g_emergency.output_fd, g_emergency.bytes[i], g_emergency.length[i]);
  if (g_emergency.have_termios) tcsetattr(g_emergency.input_fd, TCSANOW, &g_emergency.saved);
}

void OnFatalSignal(int signal) {
  const int saved_errno = errno;
  EmergencyRestore();
  errno = saved_errno;
  // SA_RESETHAND has put back the default action: die by the same signal.
  raise(signal);
}

}  // namespace

Terminal::Terminal(TerminalCapabilities capabilities, int input_fd, int output_fd)
    : capabilities_(capabilities),
      input_fd_(input_fd),
      output_fd_(output_fd),
      renderer_(capabilities) {
  sigemptyset(&handled_signals_);
  sigemptyset(&saved_mask_);
}

Terminal::~Terminal() {
  Restore();
  if (signal_thread_.joinable()) {
    // Set before the wake-up signal, or the thread would act on that signal as a real one. Any
    // handled signal will do, since sigwait returns for each of them.
    stopping_ = true;
    for (int signal : kHandledSignals) {
      if (sigismember(&handled_signals_, signal) == 1) {
        pthread_kill(signal_thread_.native_handle(), signal);
        break;
      }
    }
    signal_thread_.join();
  }
  std::scoped_lock lock(mutex_);
  // A Terminal that was never started has changed nothing, and the saved actions are not its own.
  if (state_ == State::kIdle) return;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (g_fatal_installed[i]) sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
    g_fatal_installed[i] = false;
  }
  sigaction(SIGPIPE, &g_old_pipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  g_terminal_started = false;
}

void Terminal::SetSignalHook(std::function<void()> stop_sound) {
  std::scoped_lock lock(hook_mutex_);
  stop_sound_ = std::move(stop_sound);
}

void Terminal::RunHook() {
  std::function<void()> hook;
  {
    std::scoped_lock lock(hook_mutex_);
    // Copied so that the hook runs without hook_mutex_ and may itself call SetSignalHook.
    hook = stop_sound_;
  }
  if (hook) hook();
}

void Terminal::Start() {
  std::scoped_lock lock(mutex_);
  if (state_ != State::kIdle) return;
  if (g_terminal_started.exchange(true)) throw std::logic_error("one Terminal at a time");

  for (int signal : kHandledSignals) {
    if (!StartsIgnored(signal)) sigaddset(&handled_signals_, signal);
  }
  // sigwait needs these signals blocked, and threads inherit the mask when created. Start must
  // therefore run before other threads are made: one with a signal unblocked could take it with
  // its default action.
  pthread_sigmask(SIG_BLOCK, &handled_signals_, &saved_mask_);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_old_pipe);  // a closed terminal shows as EPIPE

  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (StartsIgnored(kFatalSignals[i])) continue;
    struct sigaction fatal {};
    fatal.sa_handler = &OnFatalSignal;
    // SA_NODEFER lets the raise in the handler take effect at once instead of staying blocked
    // until the handler returns.
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&fatal.sa_mask);
    g_fatal_installed[i] = sigaction(kFatalSignals[i], &fatal, &g_old_fatal[i]) == 0;
  }

  // False when input is a pipe or file; the input modes are then left alone, but output is still
  // drawn.
  have_termios_ = isatty(input_fd_) == 1 && tcgetattr(input_fd_, &saved_termios_) == 0;
  g_emergency.input_fd = input_fd_;
  g_emergency.output_fd = output_fd_;
  state_ = State::kRunning;
  EnterModesLocked();
  frame_ = EnterModesSequence();  // sent with the first frame

  // Started last and with mutex_ still held, so a signal already pending is handled only once
  // Start has finished.
  signal_thread_ = std::thread([this] { SignalLoop(); });
}

void Terminal::EnterModesLocked() {
  if (have_termios_) {
    termios modes = saved_termios_;
    // Keys arrive one by one, unechoed. ISIG is left as it was, so Ctrl-C can still become SIGINT.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(input_fd_, TCSANOW, &modes);  // TCSANOW: typed keys stay queued
  }
  g_emergency.have_termios = have_termios_;
  g_emergency.saved = saved_termios_;
  renderer_.Resize(ReadSize());
  PublishEmergencyResetLocked();
  // Set last, when everything the crash handler reads is in place.
  g_emergency.active = true;
}

void Terminal::PublishEmergencyResetLocked() {
  const std::string reset =
      ResetSequence(RestingCursor(last_ ? &*last_ : nullptr, renderer_.size()));
  const int next = 1 - g_emergency.current.load();
  const std::size_t length = std::min(reset.size(), sizeof g_emergency.bytes[next]);
  std::memcpy(g_emergency.bytes[next], reset.data(), length);
  g_emergency.length[next] = length;
  g_emergency.current = next;
}

TerminalSize Terminal::ReadSize() const {
  winsize window{};
  // Some terminals report 0x0 when they do not know their size; the default size then stands in.
  if (ioctl(output_fd_, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
    return {window.ws_row, window.ws_col};
  }
  return {};
}

TerminalSize Terminal::size() const {
  std::scoped_lock lock(mutex_);
  return renderer_.size();
}

void Terminal::Present(const TextScreen& screen) {
  std::scoped_lock lock(mutex_);
  // Kept even when nothing is drawn, so that the repaint after a stop shows the newest screen.
  last_ = screen;
  if (state_ != State::kRunning) return;
  renderer_.Render(screen, frame_);
  const bool written = WriteAll(frame_);
  frame_.clear();
  if (!written) OutputClosed();
  PublishEmergencyResetLocked();
}

void Terminal::RepaintLocked(std::string prefix) {
  renderer_.Invalidate();
  frame_ = std::move(prefix);
  if (last_) renderer_.Render(*last_, frame_);
  const bool written = WriteAll(frame_);
  frame_.clear();
  if (!written) OutputClosed();
  PublishEmergencyResetLocked();
}

// Handles partial writes, and waits without a time limit when a non-blocking output is full. False
// means the output failed for good.
bool Terminal::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(output_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{output_fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

// Does not return. No reset sequence is sent, as the output takes nothing more; _exit runs no
// destructors, so the input modes and the hook are seen to here.
void Terminal::OutputClosed() {
  g_emergency.active = false;
  if (have_termios_) tcsetattr(input_fd_, TCSANOW, &saved_termios_);
  RunHook();
  _exit(kOutputClosedExitStatus);
}

void Terminal::Restore() {
  std::scoped_lock lock(mutex_);
  if (state_ == State::kRunning) RestoreLocked();
  // An idle Terminal stays idle and can still be started; a restored one cannot. Leaving
  // kSuspended here also stops HandleStopSignal from entering the modes again.
  if (state_ != State::kIdle) state_ = State::kRestored;
}

void Terminal::RestoreLocked() {
  g_emergency.active = false;
  // Drops a mode sequence that no frame has carried out yet.
  frame_.clear();
  // The result is ignored: the input modes must go back even if the output is gone.
  WriteAll(ResetSequence(RestingCursor(last_ ? &*last_ : nullptr, renderer_.size())));
  if (have_termios_) tcsetattr(input_fd_, TCSANOW, &saved_termios_);
}

void Terminal::SignalLoop() {
  while (true) {
    int signal = 0;
    if (sigwait(&handled_signals_, &signal) != 0) continue;
    if (stopping_) return;
    switch (signal) {
      case SIGWINCH: {
        std::scoped_lock lock(mutex_);
        if (state_ != State::kRunning) break;
        renderer_.Resize(ReadSize());
        RepaintLocked({});
        break;
      }
      case SIGCONT: {
        // Continued after a stop that was not ours (SIGSTOP): the modes may
        // have been changed meanwhile.
        std::scoped_lock lock(mutex_);
        if (state_ != State::kRunning) break;
        EnterModesLocked();
        RepaintLocked(std::string(EnterModesSequence()));
        break;
      }
      case SIGTSTP:
        HandleStopSignal();
        break;
      // SIGINT, SIGTERM, SIGHUP and SIGQUIT, as far as they were not ignored at the start.
      default:
        HandleTerminatingSignal(signal);
        break;
    }
  }
}

void Terminal::HandleStopSignal() {
  {
    std::scoped_lock lock(mutex_);
    if (state_ != State::kRunning) return;
    RestoreLocked();
    // Set before the lock is released, so that a Present from another thread draws nothing onto
    // the shell's screen.
    state_ = State::kSuspended;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // default action: the whole process stops here
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  // The SIGCONT that resumed us is answered here, by one repaint.
  sigset_t resumed;
  sigemptyset(&resumed);
  sigaddset(&resumed, SIGCONT);
  const timespec no_wait{};
  // Takes the SIGCONT if it is pending and returns at once if not. Left pending, it would make
  // SignalLoop repaint a second time.
  if (sigismember(&handled_signals_, SIGCONT) == 1) sigtimedwait(&resumed, nullptr, &no_wait);

  std::scoped_lock lock(mutex_);
  if (state_ != State::kSuspended) return;
  state_ = State::kRunning;
  // The user may have changed the modes while we were stopped.
  if (have_termios_) tcgetattr(input_fd_, &saved_termios_);
  EnterModesLocked();
  RepaintLocked(std::string(EnterModesSequence()));
}

void Terminal::HandleTerminatingSignal(int signal) {
  // Comes before the wait for the lock, which can take 250 ms.
  RunHook();
  std::unique_lock lock(mutex_, std::defer_lock);
  const auto give_up = std::chrono::steady_clock::now() + kStopLockWait;
  // Present holds mutex_ during its write, which may block for good on a stalled terminal, so a
  // plain lock could keep the process from ending.
  while (!lock.try_lock() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (lock.owns_lock()) {
    if (state_ == State::kRunning) RestoreLocked();
  } else {
    EmergencyRestore();  // a frame is stuck mid-write: cancel it and reset
  }
  // Dying by the signal itself, rather than by an exit code, lets the parent process see the
  // cause.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);
  // Reached only if the raise did not end the process; follows the shell's convention, 128 + 15 =
  // 143 for SIGTERM.
  _exit(128 + signal);
}

}  // namespace dawn
