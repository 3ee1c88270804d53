#pragma once

// The one way the tests and benchmarks start another program: argv with
// environment changes, each standard stream a pipe, /dev/null, a file, the
// caller's own or a terminal, in a session or process group of its own when
// asked; its output read and its end waited for, each with a deadline.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dawn::testing {

using SteadyTime = std::chrono::steady_clock::time_point;

// How a process ended (or that it stopped), with the CPU it used.
struct ProcessStatus {
  bool exited = false;    // exit code in `exit_code`
  bool signaled = false;  // terminating signal in `signal`
  int exit_code = 0;
  int signal = 0;
  double user_cpu_seconds = 0;
  double system_cpu_seconds = 0;
  long max_rss_kib = 0;
  long voluntary_switches = 0;  // its threads' waits: how often it was woken
  SteadyTime when{};
};

// A wait status and its rusage, as wait4 gives them.
ProcessStatus StatusOf(int wait_status, const rusage& usage);

// Applied over the caller's environment: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

enum class StreamKind : std::uint8_t {
  kInherit,   // the caller's own
  kNull,      // /dev/null
  kPipe,      // a pipe whose other end the caller gets
  kFile,      // `path`, created or truncated (stdin: opened for reading)
  kTerminal,  // ChildOptions::terminal_fd
};

struct Stream {
  StreamKind kind = StreamKind::kInherit;
  std::string path;
  int file_mode = 0644;  // a created file's, before the umask

  static Stream Inherit() { return {}; }
  static Stream Null() { return {StreamKind::kNull, {}}; }
  static Stream Pipe() { return {StreamKind::kPipe, {}}; }
  static Stream File(std::string path, int file_mode = 0644) {
    return {StreamKind::kFile, std::move(path), file_mode};
  }
  static Stream Terminal() { return {StreamKind::kTerminal, {}}; }
};

enum class ChildSession : std::uint8_t {
  kCaller,               // the caller's session and process group
  kNewSession,           // setsid
  kForegroundGroup,      // a process group of its own, the foreground one of terminal_fd
  kSessionWithTerminal,  // setsid and terminal_fd as the controlling terminal
};

enum class ChildSignals : std::uint8_t {
  kAsInherited,  // the caller's mask and dispositions, as exec leaves them
  kDefault,      // none blocked, all default but `ignored_signals`, as a shell leaves a job
};

enum class PathSearch : std::uint8_t { kNo, kYes };

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0]: the program's path (or name with PathSearch::kYes)
  PathSearch search = PathSearch::kNo;
  EnvironmentChanges environment;
  Stream in;
  Stream out;
  Stream err;
  int terminal_fd = -1;  // for StreamKind::kTerminal and the terminal sessions
  // Further descriptors of the caller's, each given to the child at a number.
  std::vector<std::pair<int, int>> give_fds;  // {caller's fd, child's fd}
  ChildSession session = ChildSession::kCaller;
  ChildSignals signals = ChildSignals::kAsInherited;
  std::vector<int> ignored_signals;
  bool no_core_file = false;
  std::optional<uid_t> run_as;  // setgid and setuid to this before exec
};

// Everything a forked child needs, prepared before fork: after fork only
// async-signal-safe calls are made.
class PreparedChild {
 public:
  explicit PreparedChild(const ChildOptions& options);
  PreparedChild(const PreparedChild&) = delete;
  PreparedChild& operator=(const PreparedChild&) = delete;

  // In a forked child: sets the child up, with the pipe ends `in`, `out`, `err`
  // (-1 unless a stream is a pipe), and execs; never returns. A failed exec
  // writes its errno to `exec_error_fd` (when >= 0) and exits 127.
  [[noreturn]] void ExecInChild(int in, int out, int err, int exec_error_fd) const;

  const ChildOptions& options() const { return options_; }

 private:
  ChildOptions options_;
  std::vector<std::string> argv_storage_;
  std::vector<std::string> env_storage_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
  std::vector<std::string> path_candidates_;
};

enum class ExecFailure : std::uint8_t {
  kStartFails,  // Start() returns no process when the program could not be executed
  kExits127,    // the child exits 127, as a shell's would
};

// A started child. Its pid is waited for by Wait (with a deadline) or, failing
// that, killed and reaped on destruction.
class ChildProcess {
 public:
  // nullopt (errno set) when it could not be started.
  static std::optional<ChildProcess> Start(const ChildOptions& options,
                                           ExecFailure failure = ExecFailure::kStartFails);
  // A child that runs `in_child` (async-signal-safe calls only: the caller may
  // have threads) instead of a program; it exits 126 should that return.
  static std::optional<ChildProcess> Fork(const std::function<void()>& in_child);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The caller's ends of the pipes asked for (-1 otherwise); the caller may close them
  // through CloseStdin / CloseStdout.
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }
  void CloseStdin();
  void CloseStdout();

  // ReadUntilEnd and ReadLine on stdout.
  bool ReadStdoutUntilEnd(std::string& text, SteadyTime deadline);
  std::optional<std::string> ReadStdoutLine(SteadyTime deadline, char delimiter = '\n');

  // The child's end; nullopt when it had not ended by the deadline (it still runs).
  std::optional<ProcessStatus> Wait(SteadyTime deadline);
  // A signal to the child (or, with `group`, to its process group).
  enum class Target : std::uint8_t { kProcess, kGroup };
  bool Signal(int signal, Target target = Target::kProcess) const;
  // SIGTERM, a wait of `grace`, then SIGKILL and a wait of a few seconds more.
  std::optional<ProcessStatus> Terminate(std::chrono::milliseconds grace);
  // SIGKILL and its end, waited for a few seconds.
  std::optional<ProcessStatus> Kill();
  // The CPU the running child has used so far (from /proc), in seconds.
  double CpuSecondsSoFar() const;
  bool reaped() const { return reaped_; }

 private:
  ChildProcess() = default;
  void Release();  // closes the pipes; kills and reaps a child not waited for

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool reaped_ = false;
};

// Reads a pipe until its writers have all closed it (a dead child's end
// closes with it) or the deadline; whether it reached the end.
bool ReadUntilEnd(int fd, std::string& text, SteadyTime deadline);
// Reads a pipe a byte at a time until `delimiter` (not kept); nullopt at its
// end or the deadline first.
std::optional<std::string> ReadLine(int fd, SteadyTime deadline, char delimiter = '\n');

// What a command printed on stdout and how it ended.
struct CommandRun {
  ProcessStatus status;
  std::string output;
};

// Runs a child to its end (with `options`' streams, stdout replaced by a pipe);
// nullopt when it could not start or was killed at the timeout.
std::optional<CommandRun> RunToEnd(ChildOptions options, std::chrono::milliseconds timeout);

// Runs a command (no shell, PATH searched, signals at their defaults) to its
// end, stdin from /dev/null and stderr into `stderr_path`.
std::optional<CommandRun> RunCommand(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout,
                                     const std::string& stderr_path = "/dev/null");

}  // namespace dawn::testing
