#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace dawn {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// How long the reset may take to reach a terminal that reads slowly or not at
// all before the process goes without it.
constexpr int kResetDeadlineMs = 200;

bool StartsIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// What a crash handler may use: plain data, published before it is needed.
struct EmergencyReset {
  std::atomic<bool> active{false};
  int input_fd = -1;
  int output_fd = -1;
  int reset_fd = -1;  // non-blocking; -1: output_fd is made non-blocking for the write
  bool have_termios = false;
  termios saved{};
  char bytes[2][64]{};
  std::size_t length[2]{};
  std::atomic<int> current{0};
};
EmergencyReset g_emergency;
std::atomic<bool> g_terminal_started{false};
struct sigaction g_old_fatal[std::size(kFatalSignals)];
bool g_fatal_installed[std::size(kFatalSignals)];
struct sigaction g_old_pipe;

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Writes what the terminal takes within `deadline_ms` on a non-blocking fd.
// Async-signal-safe. A writer stuck in a stopped terminal holds the tty's
// write lock, which shows here as EAGAIN with room to spare: retry in steps.
void WriteWithDeadline(int fd, const char* bytes, std::size_t length, int deadline_ms) {
  const long give_up = MonotonicMs() + deadline_ms;
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const long left = give_up - MonotonicMs();
      if (left <= 0) return;
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, static_cast<int>(left < 5 ? left : 5));
      if (ready.revents & POLLOUT) poll(nullptr, 0, 1);
    } else {
      return;
    }
  }
}

// The prepared reset and the saved modes, once. Async-signal-safe.
void EmergencyRestore() {
  if (!g_emergency.active.exchange(false)) return;
  if (g_emergency.have_termios) tcsetattr(g_emergency.input_fd, TCSANOW, &g_emergency.saved);
  const int i = g_emergency.current.load();
  int fd = g_emergency.reset_fd;
  int flags = -1;
  if (fd < 0) {
    fd = g_emergency.output_fd;
    flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  WriteWithDeadline(fd, g_emergency.bytes[i], g_emergency.length[i], kResetDeadlineMs);
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
}

std::size_t FatalIndex(int signal) {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal) return i;
  }
  return std::size(kFatalSignals);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  EmergencyRestore();
  errno = saved_errno;
  // Hand on to whoever handled the signal before us (a sanitizer reports
  // the crash there), else to the default action (a core dump).
  const std::size_t i = FatalIndex(signal);
  const struct sigaction* previous =
      i < std::size(kFatalSignals) && g_fatal_installed[i] ? &g_old_fatal[i] : nullptr;
  if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) != 0 &&
      previous->sa_sigaction != nullptr) {
    previous->sa_sigaction(signal, info, context);
  } else if (previous != nullptr && previous->sa_handler != SIG_DFL &&
             previous->sa_handler != SIG_IGN) {
    previous->sa_handler(signal);
  }
  // It returned, or there was none: die by the signal. A fault comes back at
  // once when the handler returns; a sent signal is raised here.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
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
  if (reset_fd_ >= 0) close(reset_fd_);
  reset_fd_ = -1;
  g_emergency.reset_fd = -1;
  if (state_ == State::kIdle) return;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (g_fatal_installed[i]) sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
    g_fatal_installed[i] = false;
  }
  sigaction(SIGPIPE, &g_old_pipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  g_terminal_started = false;
}

void Terminal::SetListener(TerminalListener* listener) { listener_ = listener; }

TerminalListener* Terminal::Listener() { return listener_.load(); }

void Terminal::Start() {
  std::scoped_lock lock(mutex_);
  if (state_ != State::kIdle) return;
  if (g_terminal_started.exchange(true)) throw std::logic_error("one Terminal at a time");

  for (int signal : kHandledSignals) {
    if (!StartsIgnored(signal)) sigaddset(&handled_signals_, signal);
  }
  pthread_sigmask(SIG_BLOCK, &handled_signals_, &saved_mask_);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_old_pipe);  // a closed terminal shows as EPIPE

  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (StartsIgnored(kFatalSignals[i])) continue;
    struct sigaction fatal {};
    fatal.sa_sigaction = &OnFatalSignal;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    g_fatal_installed[i] = sigaction(kFatalSignals[i], &fatal, &g_old_fatal[i]) == 0;
  }

  have_termios_ = isatty(input_fd_) == 1 && tcgetattr(input_fd_, &saved_termios_) == 0;
  g_emergency.input_fd = input_fd_;
  g_emergency.output_fd = output_fd_;
  if (isatty(output_fd_) == 1) {
    // A description of our own, so that making it non-blocking leaves the
    // shell's alone.
    const std::string path = "/proc/self/fd/" + std::to_string(output_fd_);
    reset_fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    g_emergency.reset_fd = reset_fd_;
  } else {
    g_emergency.reset_fd = -1;  // a file or a pipe: its writes never wait on a terminal
  }
  state_ = State::kRunning;
  EnterModesLocked();
  frame_ = EnterModesSequence();  // sent with the first frame

  signal_thread_ = std::thread([this] { SignalLoop(); });
}

void Terminal::EnterModesLocked() {
  if (have_termios_) {
    termios modes = saved_termios_;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(input_fd_, TCSANOW, &modes);  // TCSANOW: typed keys stay queued
  }
  g_emergency.have_termios = have_termios_;
  g_emergency.saved = saved_termios_;
  renderer_.Resize(ReadSize());
  PublishEmergencyResetLocked();
  g_emergency.active = true;
}

void Terminal::PublishEmergencyResetLocked() {
  // For a signal's end: the shell's newline comes next.
  const std::string reset = ResetSequence(SignalRestingCursor(renderer_.size()), capabilities_);
  const int next = 1 - g_emergency.current.load();
  const std::size_t length = std::min(reset.size(), sizeof g_emergency.bytes[next]);
  std::memcpy(g_emergency.bytes[next], reset.data(), length);
  g_emergency.length[next] = length;
  g_emergency.current = next;
}

TerminalSize Terminal::ReadSize() const {
  winsize window{};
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
  if (ending_) return;
  std::scoped_lock lock(mutex_);
  if (ending_) return;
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

void Terminal::OutputClosed() {
  ending_ = true;
  g_emergency.active = false;
  if (TerminalListener* listener = Listener()) listener->Freeze();
  if (have_termios_) tcsetattr(input_fd_, TCSANOW, &saved_termios_);
  if (TerminalListener* listener = Listener()) listener->StopSound();
  _exit(kOutputClosedExitStatus);
}

void Terminal::Restore() {
  // The signal path restores and ends the process; the show's end must not
  // race it to an exit of its own.
  while (ending_) pause();
  std::scoped_lock lock(mutex_);
  if (state_ == State::kRunning) RestoreLocked();
  if (state_ != State::kIdle) state_ = State::kRestored;
}

void Terminal::RestoreLocked() {
  g_emergency.active = false;
  frame_.clear();
  WriteAll(
      ResetSequence(RestingCursor(last_ ? &*last_ : nullptr, renderer_.size()), capabilities_));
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
      default:
        HandleTerminatingSignal(signal);
        break;
    }
  }
}

void Terminal::HandleStopSignal() {
  TerminalListener* listener = Listener();
  {
    std::scoped_lock lock(mutex_);
    if (state_ != State::kRunning) return;
    if (listener != nullptr) listener->Suspend();
    RestoreLocked();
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
  if (sigismember(&handled_signals_, SIGCONT) == 1) sigtimedwait(&resumed, nullptr, &no_wait);

  {
    std::scoped_lock lock(mutex_);
    if (state_ != State::kSuspended) return;
    state_ = State::kRunning;
    // The user may have changed the modes while we were stopped.
    if (have_termios_) tcgetattr(input_fd_, &saved_termios_);
    EnterModesLocked();
    RepaintLocked(std::string(EnterModesSequence()));
  }
  if (listener != nullptr) listener->Resume();
}

void Terminal::HandleTerminatingSignal(int signal) {
  // Nothing is drawn or presented from here on, whatever the show's thread
  // is doing; it may be stuck in a write to a terminal that reads nothing, so
  // none of this waits for it or its lock.
  ending_ = true;
  if (TerminalListener* listener = Listener()) listener->Freeze();
  EmergencyRestore();
  if (TerminalListener* listener = Listener()) listener->StopSound();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace dawn
