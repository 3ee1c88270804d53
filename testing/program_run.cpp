/*
 * Turns a program's description into child options, and runs such a program with files in place of
 * a terminal. ProgramOptions sets only command, environment and signals; RunWithoutTerminal adds
 * the streams and session, then waits for the end or the timeout.
 */
#include "testing/program_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dawn::testing {

ChildOptions ProgramOptions(const PtyProgram& program) {
  ChildOptions options;
  options.argv.push_back(program.path);
  options.argv.insert(options.argv.end(), program.arguments.begin(), program.arguments.end());
  options.environment = program.environment;
  options.signals = ChildSignals::kDefault;
  options.ignored_signals = program.ignored_signals;
  return options;
}

std::optional<ProcessStatus> RunWithoutTerminal(const PtyProgram& program,
                                                const std::string& stdout_path,
                                                const std::string& stderr_path,
                                                std::chrono::milliseconds timeout) {
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0)
    throw std::runtime_error(std::string("open: ") + std::strerror(errno));
  ChildOptions options = ProgramOptions(program);
  options.give_fds = {{in, STDIN_FILENO}, {out, STDOUT_FILENO}, {err, STDERR_FILENO}};
  options.session = ChildSession::kNewSession;
  // With kExits127 a program that cannot be executed still yields a child, whose status then shows
  // exit code 127.
  auto child = ChildProcess::Start(options, ExecFailure::kExits127);
  // The child has its own copies by now, so the caller's go whether or not the start succeeded.
  close(in);
  close(out);
  close(err);
  if (!child) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (auto status = child->Wait(std::chrono::steady_clock::now() + timeout)) return status;
  // Kill also waits for the end, so an overrunning child is reaped before nullopt is returned.
  child->Kill();
  return std::nullopt;
}

}  // namespace dawn::testing
