/*
 * Starts child processes, connects their streams, reads their output against deadlines and reaps
 * them. Start prepares arguments, environment and candidate paths before the fork; the child goes
 * through ExecInChild, while the parent keeps the pid and its pipe ends in a ChildProcess. Wait
 * sets reaped_ once the child is collected, and from then on Signal sends nothing, as the pid may
 * belong to another process. Destroying or overwriting a ChildProcess closes its pipes and kills a
 * child not yet reaped. RunToEnd and RunCommand chain these steps into one call.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

// Bounds the wait after a kill, so a child that is slow to die cannot block the caller for good.
constexpr auto kReapAfterKill = 5s;

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Leaves -1 behind, so a second call does nothing instead of closing an unrelated descriptor that
// got the same number.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child: `fd` opened as `kind` asks, onto `target`.
void SetUpStream(const Stream& stream, int pipe_end, int terminal_fd, int target,
                 bool for_reading) {
  const char* path = stream.path.c_str();
  int fd = -1;
  switch (stream.kind) {
    case StreamKind::kInherit:
      return;
    case StreamKind::kNull:
      fd = open("/dev/null", for_reading ? O_RDONLY : O_WRONLY);
      break;
    case StreamKind::kPipe:
      fd = pipe_end;
      break;
    case StreamKind::kFile:
      fd = for_reading ? open(path, O_RDONLY)
                       : open(path, O_WRONLY | O_CREAT | O_TRUNC, stream.file_mode);
      break;
    case StreamKind::kTerminal:
      fd = terminal_fd;
      break;
  }
  // Catches a failed open as well as a pipe or terminal descriptor that was not given. _exit skips
  // the exit handlers and stream buffers copied from the parent.
  if (fd < 0) _exit(126);
  if (fd != target) dup2(fd, target);  // dup2 clears close-on-exec on the copy
}

// An exec keeps ignored signals ignored and the signal mask as it is, so both are reset here.
void ResetSignals(const std::vector<int>& ignored) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) sigaction(s, &action, nullptr);
  }
  action.sa_handler = SIG_IGN;
  // Has to follow the loop above, which would set these back to the default.
  for (int s : ignored) sigaction(s, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

ProcessStatus StatusOf(int wait_status, const rusage& usage) {
  ProcessStatus status;
  status.exited = WIFEXITED(wait_status);
  status.signaled = WIFSIGNALED(wait_status);
  if (status.exited) status.exit_code = WEXITSTATUS(wait_status);
  if (status.signaled) status.signal = WTERMSIG(wait_status);
  status.user_cpu_seconds = Seconds(usage.ru_utime);
  status.system_cpu_seconds = Seconds(usage.ru_stime);
  status.max_rss_kib = usage.ru_maxrss;
  status.voluntary_switches = usage.ru_nvcsw;
  status.when = std::chrono::steady_clock::now();
  return status;
}

// The strings are built before the fork because allocating memory in the child of a multithreaded
// process can deadlock.
PreparedChild::PreparedChild(const ChildOptions& options) : options_(options) {
  argv_storage_ = options.argv;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& [key, value] : options.environment) overridden |= key == name;
    if (!overridden) env_storage_.emplace_back(entry);
  }
  for (const auto& [key, value] : options.environment) {
    // A key without a value was left out of the inherited entries above and is not added back, so
    // the child does not have it.
    if (value) env_storage_.push_back(key + "=" + *value);
  }
  // The pointers refer into the storage vectors, so they are taken only once those are complete;
  // growth could move the strings. execve needs the closing null in both lists.
  for (auto& a : argv_storage_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (auto& e : env_storage_) envp_.push_back(e.data());
  envp_.push_back(nullptr);

  // PATH as the child will have it, searched in the child by plain execve.
  const std::string& program = argv_storage_.empty() ? std::string() : argv_storage_.front();
  if (options.search == PathSearch::kYes && program.find('/') == std::string::npos) {
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& e : env_storage_) {
      if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    }
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      // An empty entry means the current directory: with the path `/bin::/opt`, `ls` gives
      // /bin/ls, ./ls and /opt/ls.
      path_candidates_.push_back((dir.empty() ? "." : dir) + "/" + program);
    }
  } else {
    path_candidates_.push_back(program);
  }
}

// Does not return: it ends in a successful execve or in _exit, with 126 from the set-up checks and
// 127 when no candidate could be run.
void PreparedChild::ExecInChild(int in, int out, int err, int exec_error_fd) const {
  const ChildOptions& o = options_;
  switch (o.session) {
    case ChildSession::kCaller:
      break;
    case ChildSession::kNewSession:
      setsid();
      break;
    case ChildSession::kForegroundGroup: {
      setpgid(0, 0);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      // The new group is still in the background, where tcsetpgrp would raise SIGTTOU and stop the
      // child if the signal were not blocked.
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      tcsetpgrp(o.terminal_fd, getpid());
      break;
    }
    case ChildSession::kSessionWithTerminal:
      setsid();
      // Only a session leader can take a controlling terminal, hence setsid first.
      if (ioctl(o.terminal_fd, TIOCSCTTY, 0) != 0) _exit(126);
      break;
  }
  // Descriptors to give first: the streams below may land on their numbers.
  for (const auto& [from, to] : o.give_fds) {
    if (from == to) {
      // dup2 onto the same number changes nothing, so close-on-exec is cleared by hand.
      fcntl(from, F_SETFD, 0);
    } else {
      dup2(from, to);
    }
  }
  SetUpStream(o.in, in, o.terminal_fd, STDIN_FILENO, true);
  SetUpStream(o.out, out, o.terminal_fd, STDOUT_FILENO, false);
  SetUpStream(o.err, err, o.terminal_fd, STDERR_FILENO, false);
  const bool terminal_used = o.in.kind == StreamKind::kTerminal ||
                             o.out.kind == StreamKind::kTerminal ||
                             o.err.kind == StreamKind::kTerminal;
  // Numbers 0 to 2 are the standard streams and have to stay open.
  if (terminal_used && o.terminal_fd > 2) close(o.terminal_fd);
  if (o.signals == ChildSignals::kDefault) ResetSignals(o.ignored_signals);
  if (o.no_core_file) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }
  if (o.run_as && (setgid(*o.run_as) != 0 || setuid(*o.run_as) != 0)) _exit(126);
  int error = ENOENT;
  for (const auto& candidate : path_candidates_) {
    execve(candidate.c_str(), argv_.data(), envp_.data());
    // Any other error outranks ENOENT: EACCES in one directory and ENOENT in the next reports
    // EACCES.
    if (errno != ENOENT || error == ENOENT) error = errno;
  }
  if (exec_error_fd >= 0) (void)!write(exec_error_fd, &error, sizeof error);
  _exit(127);
}

std::optional<ChildProcess> ChildProcess::Start(const ChildOptions& options, ExecFailure failure) {
  const PreparedChild prepared(options);
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int report[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, err, report}) {
      CloseIfOpen(p[0]);
      CloseIfOpen(p[1]);
    }
  };
  // Stops at the first failure, which leaves the later ends at -1 for close_all to pass over.
  const bool ok = (options.in.kind != StreamKind::kPipe || pipe2(in, O_CLOEXEC) == 0) &&
                  (options.out.kind != StreamKind::kPipe || pipe2(out, O_CLOEXEC) == 0) &&
                  (options.err.kind != StreamKind::kPipe || pipe2(err, O_CLOEXEC) == 0) &&
                  (failure != ExecFailure::kStartFails || pipe2(report, O_CLOEXEC) == 0);
  if (!ok) {
    // close can change errno, which is where the caller finds the cause.
    const int saved = errno;
    close_all();
    errno = saved;
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    const int saved = errno;
    close_all();
    errno = saved;
    return std::nullopt;
  }
  if (pid == 0) prepared.ExecInChild(in[0], out[1], err[1], report[1]);

  // The parent's copies of the child's ends go, so that the child's end ends a read.
  CloseIfOpen(in[0]);
  CloseIfOpen(out[1]);
  CloseIfOpen(err[1]);
  // If the parent kept this write end, the read below would not see the pipe end after a
  // successful exec.
  CloseIfOpen(report[1]);
  ChildProcess child;
  child.pid_ = pid;
  child.in_ = in[1];
  child.out_ = out[0];
  child.err_ = err[0];
  if (report[0] >= 0) {
    // Closed on a successful exec; an errno when it failed.
    int error = 0;
    ssize_t got;
    do {
      got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
      // The exec failed, so the child is about to exit and is reaped here; errno is set afterwards
      // because Wait may change it. A child that exits with 126 during set-up writes no report, so
      // Start still returns it.
      child.Wait(std::chrono::steady_clock::now() + kReapAfterKill);
      errno = error;
      return std::nullopt;
    }
  }
  return child;
}

std::optional<ChildProcess> ChildProcess::Fork(const std::function<void()>& in_child) {
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // If in_child returns, the child exits with 126; for another code it has to end the process
    // itself.
    in_child();
    _exit(126);
  }
  ChildProcess child;
  child.pid_ = pid;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), in_(other.in_), out_(other.out_), err_(other.err_), reaped_(other.reaped_) {
  // Leaves the source with nothing to close, signal or wait for when it is destroyed.
  other.pid_ = -1;
  other.in_ = other.out_ = other.err_ = -1;
  other.reaped_ = true;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held until now goes first, which can take up to the kill's five-second limit.
    Release();
    pid_ = std::exchange(other.pid_, -1);
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
    reaped_ = std::exchange(other.reaped_, true);
  }
  return *this;
}

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release() {
  CloseIfOpen(in_);
  CloseIfOpen(out_);
  CloseIfOpen(err_);
  if (pid_ > 0 && !reaped_) Kill();
}

void ChildProcess::CloseStdin() { CloseIfOpen(in_); }
void ChildProcess::CloseStdout() { CloseIfOpen(out_); }

bool ReadUntilEnd(int fd, std::string& text, SteadyTime deadline) {
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd ready_fd{fd, POLLIN, 0};
    const int ready = poll(&ready_fd, 1, static_cast<int>(left.count()));
    // A timeout or an interrupted poll goes round again, where the deadline is checked. Output
    // read so far stays in `text` even when the result is false.
    if (ready <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Read errors count as the end too; on Linux a terminal's master side reports EIO once the
    // other side is closed.
    if (got <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> ReadLine(int fd, SteadyTime deadline, char delimiter) {
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready_fd{fd, POLLIN, 0};
    // Waits in slices of 100 ms, so the deadline can be overrun by about that much.
    if (poll(&ready_fd, 1, 100) <= 0) continue;
    char c = 0;
    // One byte at a time, so nothing after the delimiter is taken from the next reader. A last
    // line without a delimiter is dropped.
    if (read(fd, &c, 1) != 1) break;
    if (c == delimiter) return line;
    line += c;
  }
  return std::nullopt;
}

bool ChildProcess::ReadStdoutUntilEnd(std::string& text, SteadyTime deadline) {
  return out_ < 0 || ReadUntilEnd(out_, text, deadline);
}

std::optional<std::string> ChildProcess::ReadStdoutLine(SteadyTime deadline, char delimiter) {
  if (out_ < 0) return std::nullopt;
  return ReadLine(out_, deadline, delimiter);
}

std::optional<ProcessStatus> ChildProcess::Wait(SteadyTime deadline) {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  while (true) {
    int wait_status = 0;
    rusage usage{};
    // Checked before the deadline, so a deadline already past still makes one attempt without
    // blocking.
    const pid_t got = wait4(pid_, &wait_status, WNOHANG, &usage);
    if (got == pid_) {
      reaped_ = true;
      return StatusOf(wait_status, usage);
    }
    if (got < 0 && errno != EINTR) {
      // With ECHILD there is no such child left to wait for, so the pid must not be signalled
      // again.
      reaped_ = true;
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
}

bool ChildProcess::Signal(int signal, Target target) const {
  if (pid_ <= 0 || reaped_) return false;
  // A negative pid addresses a process group, so kGroup needs a child that leads its own group, as
  // the session modes other than kCaller set up.
  return kill(target == Target::kGroup ? -pid_ : pid_, signal) == 0;
}

std::optional<ProcessStatus> ChildProcess::Terminate(std::chrono::milliseconds grace) {
  Signal(SIGTERM);
  // Wait also gives nothing for a child reaped earlier; Kill then returns nothing as well, without
  // sending a signal.
  if (auto status = Wait(std::chrono::steady_clock::now() + grace)) return status;
  return Kill();
}

std::optional<ProcessStatus> ChildProcess::Kill() {
  Signal(SIGKILL);
  return Wait(std::chrono::steady_clock::now() + kReapAfterKill);
}

double ChildProcess::CpuSecondsSoFar() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself hold spaces or brackets, so the last `)`
  // marks its end.
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  // Fields 3 onwards; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stod(field);
  }
  // Turns clock ticks into seconds: 250 ticks at 100 a second are 2.5.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<CommandRun> RunToEnd(ChildOptions options, std::chrono::milliseconds timeout) {
  options.out = Stream::Pipe();
  auto child = ChildProcess::Start(options);
  if (!child) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  CommandRun run;
  // Output is read before waiting, as a child that fills the pipe would block and not exit. One
  // deadline covers both steps.
  const bool ended = child->ReadStdoutUntilEnd(run.output, deadline);
  child->CloseStdout();
  if (!ended) {
    child->Kill();
    return std::nullopt;
  }
  // The end of the output does not prove the child has exited: it may have closed stdout and run
  // on.
  const auto status = child->Wait(deadline);
  if (!status) {
    child->Kill();
    return std::nullopt;
  }
  run.status = *status;
  return run;
}

std::optional<CommandRun> RunCommand(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout,
                                     const std::string& stderr_path) {
  ChildOptions options;
  options.argv = argv;
  options.search = PathSearch::kYes;
  // A command that reads its input gets the end at once instead of waiting on the caller's.
  options.in = Stream::Null();
  options.err = Stream::File(stderr_path);
  options.signals = ChildSignals::kDefault;
  return RunToEnd(std::move(options), timeout);
}

}  // namespace dawn::testing
