#include "testing/job_control_shell.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dawn::testing {
namespace {

volatile sig_atomic_t g_job_pgrp = 0;

// The stand-in shell's SIGHUP: pass the hangup on to the job, as shells do.
void ForwardHangup(int) {
  if (g_job_pgrp > 0) {
    kill(-g_job_pgrp, SIGHUP);
    kill(-g_job_pgrp, SIGCONT);
  }
}

}  // namespace

[[noreturn]] void RunJobControlShell(int slave_fd, int events_fd, const PreparedChild& program) {
  using Event = JobEvent;
  // The leader never execs, so close-on-exec does not help here: drop every
  // other descriptor (above all the master, or closing it would hang up nothing).
  const unsigned low = static_cast<unsigned>(std::min(slave_fd, events_fd));
  const unsigned high = static_cast<unsigned>(std::max(slave_fd, events_fd));
  if (low > 3) close_range(3, low - 1, 0);
  if (high > low + 1) close_range(low + 1, high - 1, 0);
  close_range(high + 1, ~0U, 0);
  setsid();
  if (ioctl(slave_fd, TIOCSCTTY, 0) != 0) _exit(126);

  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) program.ExecInChild(-1, -1, -1, -1);
  setpgid(job, job);
  g_job_pgrp = job;

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = &ForwardHangup;
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = SIG_IGN;
  for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGWINCH}) {
    sigaction(s, &action, nullptr);
  }

  auto send = [&](int kind, int wait_status, const rusage& usage) {
    Event event;
    event.kind = kind;
    event.pid = job;
    event.wait_status = wait_status;
    event.usage = usage;
    if (write(events_fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) _exit(125);
  };
  send(Event::kStarted, 0, rusage{});
  while (true) {
    int wait_status = 0;
    rusage usage{};
    const pid_t got = wait4(job, &wait_status, WUNTRACED | WCONTINUED, &usage);
    if (got < 0) {
      if (errno == EINTR) continue;
      _exit(124);
    }
    if (WIFSTOPPED(wait_status)) {
      send(Event::kStopped, wait_status, usage);
    } else if (WIFCONTINUED(wait_status)) {
      send(Event::kContinued, wait_status, usage);
    } else {
      send(Event::kEnded, wait_status, usage);
      _exit(0);
    }
  }
}

}  // namespace dawn::testing
