#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "host/crash_reset.h"

namespace dawn {
Terminal::Terminal(TerminalCapabilities capabilities, int input_fd, int output_fd)
    : capabilities_(capabilities),
      input_fd_(input_fd),
      output_fd_(output_fd),
      renderer_(capabilities) {}

Terminal::~Terminal() {
  Restore();
  signals_.Join();
  std::scoped_lock lock(mutex_);
  if (reset_fd_ >= 0) close(reset_fd_);
  reset_fd_ = -1;
  if (state_ == State::kIdle) return;
  CrashReset& crash = TheCrashReset();
  crash.SetFds(input_fd_, output_fd_, -1);
  crash.RemoveHandlers();
  signals_.Unblock();
}

void Terminal::SetListener(TerminalListener* listener) { listener_ = listener; }

TerminalListener* Terminal::Listener() { return listener_.load(); }

void Terminal::Start() {
  std::scoped_lock lock(mutex_);
  if (state_ != State::kIdle) return;
  CrashReset& crash = TheCrashReset();
  if (!crash.Claim()) throw std::logic_error("one Terminal at a time");

  signals_.Block();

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

  signals_.Start(*this);
}

void Terminal::EnterModesLocked() {
  modes_.EnterShowModes();
  TheCrashReset().SetModes(modes_.saved(), modes_.found());
  renderer_.Resize(ReadSize());
  PublishEmergencyResetLocked();
  TheCrashReset().Arm();
}

void Terminal::PublishEmergencyResetLocked() {
  // For a signal's end: the shell's newline comes next.
  TheCrashReset().Publish(ResetSequence(SignalRestingCursor(renderer_.size()), capabilities_));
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
  WriteAll(
      ResetSequence(RestingCursor(last_ ? &*last_ : nullptr, renderer_.size()), capabilities_));
  modes_.Restore();
}

void Terminal::OnResize() {
  std::scoped_lock lock(mutex_);
  if (state_ != State::kRunning) return;
  renderer_.Resize(ReadSize());
  RepaintLocked({});
}

void Terminal::OnContinue() {
  // The modes may have been changed while something else had us stopped.
  std::scoped_lock lock(mutex_);
  if (state_ != State::kRunning) return;
  EnterModesLocked();
  RepaintLocked(std::string(EnterModesSequence()));
}

void Terminal::OnStop() {
  TerminalListener* listener = Listener();
  {
    std::scoped_lock lock(mutex_);
    if (state_ != State::kRunning) return;
    if (listener != nullptr) listener->Suspend();
    RestoreLocked();
    state_ = State::kSuspended;
  }
  signals_.StopProcess();
  // The SIGCONT that resumed us is answered here, by one repaint.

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

void Terminal::OnTerminate(int signal) {
  // Nothing is drawn or presented from here on, whatever the show's thread
  // is doing; it may be stuck in a write to a terminal that reads nothing, so
  // none of this waits for it or its lock.
  ending_ = true;
  if (TerminalListener* listener = Listener()) listener->Freeze();
  TheCrashReset().Run();
  if (TerminalListener* listener = Listener()) listener->StopSound();
  SignalThread::DieBy(signal);
}

}  // namespace dawn
