// The built program's answers to --help, --version and a wrong command line:
// their text alone, on a terminal and without one, and the terminal untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/settings.h"
#include "testing/pty_session.h"
#include "tests/e2e/show_run.h"

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

// Copies the whole stream buffer in binary mode, so the comparisons below see the exact bytes
// written. A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the terminal receives for text written with plain newlines.
std::string OnTerminal(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The carriage return goes in ahead of its newline, as the terminal's output processing does:
    // "a\n" becomes "a\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Both kinds of run start from this one description, so a case differs between them only in having
// a terminal or not.
PtyProgram Program(const std::vector<std::string>& arguments) {
  PtyProgram program;
  program.path = DAWN_PROGRAM_PATH;
  program.arguments = arguments;
  // SDL's dummy driver needs no sound hardware, so the result does not depend on the machine's
  // devices.
  program.environment = {
      {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"SDL_AUDIODRIVER", "dummy"}};
  return program;
}

TEST(CommandLine, AnswersWithItsTextAloneAndTheRightStatus) {
  // The expected help comes from the parser itself; std::get throws if "--help" parses to anything
  // but an ExitNow.
  const std::string help = std::get<ExitNow>(ParseCommandLine({"--help"})).out;
  const std::string version = "dawn-over-ridgeway " DAWN_VERSION "\n";
  auto usage_error = [](const std::string& message) {
    return "dawn-over-ridgeway: " + message +
           "\nTry 'dawn-over-ridgeway --help' for more information.\n";
  };
  // Each row fills either out or err. Status 0 goes with text on stdout, status 2 with a message
  // on stderr.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, help, ""},
      {{"--mute", "--he"}, 0, help, ""},
      {{"--version"}, 0, version, ""},
      {{"--bogus"}, 2, "", usage_error("unrecognized option '--bogus'")},
      {{"--colors=256"},
       2,
       "",
       usage_error("invalid argument '256' for '--colors' (valid: auto, 16, truecolor)")},
      {{"--repeat"}, 2, "", usage_error("option '--repeat' requires an argument")},
      {{"--mute=yes"}, 2, "", usage_error("option '--mute' doesn't allow an argument")},
      {{"now"}, 2, "", usage_error("unexpected argument 'now'")},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += " " + argument;
    SCOPED_TRACE(joined);
    {
      // The inner block ends this session before the same arguments run again without a terminal.
      PtySession session(Program(c.arguments));
      const auto status = session.WaitForExit(5s);
      ASSERT_TRUE(status) << "it did not answer at once";
      EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
      EXPECT_EQ(status->exit_code, c.status);
      const std::string output = session.Output();
      // Both streams reach the one terminal. Since one of the two strings is empty in each row,
      // joining them assumes nothing about their order.
      EXPECT_EQ(output, OnTerminal(c.out + c.err));
      // Checked apart from the text, so that an escape sequence inside the help itself would also
      // fail.
      EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape sequence was sent";
      EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()))
          << DescribeModes(session.TerminalModes()) << " vs "
          << DescribeModes(session.initial_modes());
    }
    // Apart, stdout and stderr each carry only their own part.
    const std::string out_path = TempPath("stdout.txt");
    const std::string err_path = TempPath("stderr.txt");
    const auto status = RunWithoutTerminal(Program(c.arguments), out_path, err_path, 5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->exit_code, c.status);
    // No newline translation here: a file receives the bytes as the program wrote them.
    EXPECT_EQ(ReadFile(out_path), c.out);
    EXPECT_EQ(ReadFile(err_path), c.err);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
  }
}

TEST(CommandLine, AHelpThatCannotBeWrittenIsAFailure) {
  const std::string err_path = TempPath("full_stderr.txt");
  // Each write to /dev/full fails with "no space left", so the help is lost and the status must be
  // 1, not 0. Stderr goes to an ordinary file to keep the message readable.
  const auto status = RunWithoutTerminal(Program({"--help"}), "/dev/full", err_path, 5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 1);
  EXPECT_NE(ReadFile(err_path).find("write error"), std::string::npos) << ReadFile(err_path);
  std::remove(err_path.c_str());
}

}  // namespace
}  // namespace dawn::testing
