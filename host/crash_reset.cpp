#include "host/crash_reset.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dawn {
namespace {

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

bool StartsIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// Constant-initialized, so a signal handler never meets it half built.
constinit CrashReset g_crash_reset;

}  // namespace

CrashReset& TheCrashReset() { return g_crash_reset; }

void CrashReset::SetFds(int input_fd, int output_fd, int reset_fd) {
  input_fd_ = input_fd;
  output_fd_ = output_fd;
  reset_fd_ = reset_fd;
}

void CrashReset::SetModes(bool have_termios, const termios& saved) {
  have_termios_ = have_termios;
  saved_ = saved;
}

void CrashReset::Publish(std::string_view reset) {
  const int next = 1 - current_.load();
  const std::size_t length = std::min(reset.size(), sizeof bytes_[next]);
  std::memcpy(bytes_[next], reset.data(), length);
  length_[next] = length;
  current_ = next;
}

void CrashReset::Run(int deadline_ms) {
  if (!active_.exchange(false)) return;
  // The modes first: a terminal that reads nothing must not keep them from
  // coming back.
  if (have_termios_) tcsetattr(input_fd_, TCSANOW, &saved_);
  const int i = current_.load();
  int fd = reset_fd_;
  int flags = -1;
  if (fd < 0) {
    fd = output_fd_;
    flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  WriteWithDeadline(fd, bytes_[i], length_[i], deadline_ms);
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
}

void CrashReset::InstallHandlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_pipe_);

  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (StartsIgnored(kFatalSignals[i])) continue;
    struct sigaction fatal {};
    fatal.sa_sigaction = &OnFatalSignal;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    fatal_installed_[i] = sigaction(kFatalSignals[i], &fatal, &old_fatal_[i]) == 0;
  }
}

void CrashReset::RemoveHandlers() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (fatal_installed_[i]) sigaction(kFatalSignals[i], &old_fatal_[i], nullptr);
    fatal_installed_[i] = false;
  }
  sigaction(SIGPIPE, &old_pipe_, nullptr);
  claimed_ = false;
}

void CrashReset::HandOn(int signal, siginfo_t* info, void* context) const {
  // Whoever handled the signal before us (a sanitizer reports the crash
  // there), else the default action (a core dump).
  const struct sigaction* previous = nullptr;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal && fatal_installed_[i]) previous = &old_fatal_[i];
  }
  if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) != 0 &&
      previous->sa_sigaction != nullptr) {
    previous->sa_sigaction(signal, info, context);
  } else if (previous != nullptr && previous->sa_handler != SIG_DFL &&
             previous->sa_handler != SIG_IGN) {
    previous->sa_handler(signal);
  }
}

void CrashReset::OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  CrashReset& reset = TheCrashReset();
  reset.Run();
  errno = saved_errno;
  reset.HandOn(signal, info, context);
  // It returned, or there was none: die by the signal. A fault comes back at
  // once when the handler returns; a sent signal is raised here.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  raise(signal);
}

}  // namespace dawn
