#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/child_process.h"

namespace dawn::testing {

// What to run and in what terminal.
struct PtyProgram {
  std::string path;
  std::vector<std::string> arguments;  // argv[1...]
  // Applied over the test's own environment: a value sets the variable, nullopt removes it.
  EnvironmentChanges environment;
  int rows = 25;
  int columns = 80;
  // Signals the program starts with ignored (as under nohup); all others default.
  std::vector<int> ignored_signals;
};

// The program as a shell would start it: signals at their defaults but those
// asked to be ignored, none blocked; its streams and session left to the caller.
ChildOptions ProgramOptions(const PtyProgram& program);

// Runs a program with no terminal at all: stdin from /dev/null, stdout and
// stderr into files, in a session of its own.
std::optional<ProcessStatus> RunWithoutTerminal(const PtyProgram& program,
                                                const std::string& stdout_path,
                                                const std::string& stderr_path,
                                                std::chrono::milliseconds timeout);

}  // namespace dawn::testing
