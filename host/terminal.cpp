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

#include "host/crash_reset.h"

namespace dawn {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

bool StartsIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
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
  if (state_ == State::kIdle) return;
  CrashReset& crash = TheCrashReset();
  crash.SetFds(input_fd_, output_fd_, -1);
  crash.RemoveHandlers();
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void Terminal::SetListener(TerminalListener* listener) { listener_ = listener; }

TerminalListener* Terminal::Listener() { return listener_.load(); }

void Terminal::Start() {
  std::scoped_lock lock(mutex_);
  if (state_ != State::kIdle) return;
  CrashReset& crash = TheCrashReset();
  if (!crash.Claim()) throw std::logic_error("one Terminal at a time");

  for (int signal : kHandledSignals) {
    if (!StartsIgnored(signal)) sigaddset(&handled_signals_, signal);
  }
  pthread_sigmask(SIG_BLOCK, &handled_signals_, &saved_mask_);

  crash.InstallHandlers();

  modes_.Save();
  // A file or a pipe (-1): its writes never wait on a terminal.
  reset_fd_ = -1;
  if (isatty(output_fd_) == 1) {
    // A description of our own, so that making it non-blocking leaves the
    // shell's alone.
    const std::string path = "/proc/self/fd/" + std::to_string(output_fd_);
    reset_fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  crash.SetFds(input_fd_, output_fd_, reset_fd_);
  state_ = State::kRunning;
  EnterModesLocked();
  frame_ = EnterModesSequence();  // sent with the first frame

  signal_thread_ = std::thread([this] { SignalLoop(); });
}

void Terminal::EnterModesLocked() {
  modes_.EnterShowModes();
  TheCrashReset().SetModes(modes_.saved(), modes_.found());
  renderer_.Resize(ReadSize());
  PublishEmergencyResetLocked();
  TheCrashReset().Arm();
}

void Terminal::PublishEmergencyResetLocked() {
  TheCrashReset().Publish(
      ResetSequence(RestingCursor(last_ ? &*last_ : nullptr, renderer_.size())));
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
  TheCrashReset().Disarm();
  if (TerminalListener* listener = Listener()) listener->Freeze();
  modes_.Restore();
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
  TheCrashReset().Disarm();
  frame_.clear();
  WriteAll(ResetSequence(RestingCursor(last_ ? &*last_ : nullptr, renderer_.size())));
  modes_.Restore();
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
    modes_.Save();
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
  TheCrashReset().Run();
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
