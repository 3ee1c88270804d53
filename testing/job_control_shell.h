#pragma once

// The small session leader that stands in for a shell on a pseudo-terminal:
// it owns the terminal, runs the program as its one job in a foreground
// process group of its own, passes a hangup on to it, and reports each change
// of the job's state down a pipe.
#include <sys/resource.h>
#include <sys/types.h>

#include "testing/child_process.h"

namespace dawn::testing {

// What the shell reports about its job, one write each.
struct JobEvent {
  enum Kind : int { kStarted, kStopped, kContinued, kEnded };
  int kind = kStarted;
  pid_t pid = 0;
  int wait_status = 0;
  rusage usage{};
};

// In a forked child: becomes the session leader of `slave_fd`'s terminal,
// starts `job` on it, and writes JobEvents to `events_fd` until the job ends.
// Never returns.
[[noreturn]] void RunJobControlShell(int slave_fd, int events_fd, const PreparedChild& job);

}  // namespace dawn::testing
