// The harness itself, on small shell programs: what the show's cases rely on.
#include "testing/pty_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

// Runs short /bin/sh scripts through the terminal harness and checks what it reports of their
// screens, snapshots, input, signals, modes and environment. A test turns a script into a
// PtyProgram with Shell, starts a PtySession on it, and reads the results, mostly after
// WaitForExit. Where a test must act on a running script, it first waits for a snapshot or a
// printed "ready", or sleeps briefly, so that the script's set-up is done before keys, signals or
// a resize arrive. The last test runs its script with no terminal at all and reads two files
// instead.
PtyProgram Shell(const std::string& script, int rows = 25, int columns = 80) {
  PtyProgram program;
  program.path = "/bin/sh";
  program.arguments = {"-c", script};
  program.rows = rows;
  program.columns = columns;
  return program;
}

// Rows count from 1, and each is followed by a newline, so a search in the result cannot match
// text that wrapped from one row to the next.
std::string ScreenText(PtySession& session) {
  std::string text;
  session.Inspect([&](VtermScreen& screen) {
    for (int row = 1; row <= screen.rows(); ++row) text += screen.RowText(row) + "\n";
  });
  return text;
}

// Waits until the program has printed `text` (so it has got past its set-up).
bool WaitForText(PtySession& session, const std::string& text) {
  // The text has to lie within a single row, since each row is searched on its own.
  return session.WaitForScreen(
      [&](const VtermScreen& screen) {
        for (int row = 1; row <= screen.rows(); ++row) {
          if (screen.RowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      10s);
}

TEST(PtySession, OutputReachesTheScreenWithItsColoursAndTheExitCodeIsReported) {
  PtySession session(
      Shell(R"(printf '\033[2J\033[1;1H\033[38;2;255;255;85;48;2;0;0;170mHi'; exit 3)"));
  const auto status = session.WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 3);
  const ScreenSnapshot screen = session.Snapshot();
  EXPECT_EQ(screen.At(1, 1).text, U"H");
  // Colours are compared by VGA number, in which 255,255,85 is 14 and 0,0,170 is 1.
  EXPECT_EQ(VgaColorOf(screen.At(1, 2).foreground), 14);
  EXPECT_EQ(VgaColorOf(screen.At(1, 2).background), 1);
  // "Hi" fills columns 1 and 2, so the cursor rests on 3.
  EXPECT_EQ(screen.cursor_column, 3);
}

// The program waits for a key between its writes, and the test types it only
// once the harness has taken the snapshot before: the writes never share a read,
// however late the reader runs.
constexpr char kKeyEachTime[] = "stty -icanon -echo min 1; key() { dd bs=1 count=1 >/dev/null 2>&1; }; ";

// Each snapshot is stamped when its update's last byte was read, not when the
// program ended.
TEST(PtySession, TakesOneTimestampedSnapshotPerSynchronizedUpdate) {
  // With -icanon a key arrives without a newline, and -echo keeps it off the screen, where an "x"
  // would take column 2 from the B. The final key holds the program open until "y", so the second
  // snapshot is seen before the program ends.
  PtySession session(Shell(std::string(kKeyEachTime) +
                           R"(printf '\033[?2026hA\033[?2026l'; key; )"
                           R"(printf '\033[?2026hB\033[?2026l'; key)"));
  ASSERT_TRUE(session.WaitForSnapshots(1, 10s));
  // Taken after the first snapshot and before the key that releases B, so it must fall between the
  // two stamps.
  const SteadyTime typed = std::chrono::steady_clock::now();
  session.WriteInput("x");
  ASSERT_TRUE(session.WaitForSnapshots(2, 10s));
  const SteadyTime seen = std::chrono::steady_clock::now();
  session.WriteInput("y");
  ASSERT_TRUE(session.WaitForExit(10s));
  const auto snapshots = session.Snapshots();
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0].At(1, 1).text, U"A");
  EXPECT_TRUE(snapshots[0].At(1, 2).text.empty());
  EXPECT_EQ(snapshots[1].At(1, 2).text, U"B");
  EXPECT_LT(snapshots[0].last_byte, typed);
  EXPECT_GT(snapshots[1].last_byte, typed);
  EXPECT_LT(snapshots[1].last_byte, seen);
  // The count covers the whole first update: 8 bytes to begin, 1 for the A and 8 to end, so 17.
  EXPECT_EQ(snapshots[1].bytes_before, std::string("\x1b[?2026hA\x1b[?2026l").size());
}

// Two updates in one write, so in one read: still a snapshot each.
TEST(PtySession, SynchronizedUpdatesReadTogetherGiveASnapshotEach) {
  PtySession session(Shell(R"(printf '\033[?2026hA\033[?2026l\033[?2026hB\033[?2026lC')"));
  ASSERT_TRUE(session.WaitForExit(10s));
  const auto snapshots = session.Snapshots();
  ASSERT_EQ(snapshots.size(), 3u);
  // The first snapshot must show the screen as of its own end mark, even though the B had already
  // been read.
  EXPECT_TRUE(snapshots[0].At(1, 2).text.empty());
  EXPECT_EQ(snapshots[1].At(1, 2).text, U"B");
  EXPECT_TRUE(snapshots[1].At(1, 3).text.empty());
  // The C follows the last end mark, outside any update, and still gets a snapshot of its own.
  EXPECT_EQ(snapshots[2].At(1, 3).text, U"C");
}

TEST(PtySession, QuietOutputEndsASnapshotWithoutSynchronizedUpdates) {
  PtySession session(Shell(std::string(kKeyEachTime) + "printf one; key; printf two"));
  ASSERT_TRUE(session.WaitForSnapshots(1, 10s)) << "the quiet after \"one\" ended no snapshot";
  session.WriteInput("x");
  ASSERT_TRUE(session.WaitForExit(10s));
  const auto snapshots = session.Snapshots();
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0].At(1, 3).text, U"e");
  // "one" fills columns 1 to 3. An empty column 4 shows that the snapshot was taken before "two"
  // began there.
  EXPECT_EQ(snapshots[0].At(1, 4).text, U"");
  EXPECT_EQ(snapshots[1].At(1, 4).text, U"t");
}

TEST(PtySession, AnswersTerminalQueries) {
  // Device status report: the terminal answers ESC [ 0 n.
  PtySession session(Shell(
      R"(stty -icanon -echo min 4; printf '\033[5n'; r=$(dd bs=4 count=1 2>/dev/null); printf '%s' "$r" | od -An -tx1)"));
  ASSERT_TRUE(session.WaitForExit(5s));
  // od turns the answer into visible hex: 1b 5b 30 6e is ESC [ 0 n.
  EXPECT_NE(ScreenText(session).find("1b 5b 30 6e"), std::string::npos) << ScreenText(session);
}

TEST(PtySession, KeysReachTheProgramAndUnreadKeysStayInTheTerminal) {
  {
    PtySession session(Shell(
        R"(stty -icanon -echo min 1; echo ready; k=$(dd bs=1 count=1 2>/dev/null); echo "key=$k")"));
    ASSERT_TRUE(WaitForText(session, "ready"));
    session.WriteInput("x");
    ASSERT_TRUE(session.WaitForExit(5s));
    EXPECT_NE(ScreenText(session).find("key=x"), std::string::npos);
  }
  {
    // This script never reads, so what is typed during its sleep is still queued when it exits. It
    // turns icanon and echo back on last, which is why the modes match the initial ones.
    PtySession session(Shell("stty -icanon -echo; echo ready; sleep 0.4; stty icanon echo"));
    ASSERT_TRUE(WaitForText(session, "ready"));
    session.WriteInput("ab c");
    ASSERT_TRUE(session.WaitForExit(5s));
    EXPECT_EQ(session.TakeUnreadInput(), "ab c");
    EXPECT_TRUE(SameModes(session.TerminalModes(), session.initial_modes()));
  }
}

TEST(PtySession, ResizeReachesTheProgramWithSigwinch) {
  PtySession session(
      Shell("trap 'stty size; exit 0' WINCH; echo ready; i=0; while [ $i -lt 50 ]; do sleep 0.1; "
            "i=$((i+1)); done; exit 9"));
  // "ready" is printed after the trap is set; a WINCH before that would be ignored by default and
  // the resize missed.
  ASSERT_TRUE(WaitForText(session, "ready"));
  session.Resize(30, 100);
  const auto status = session.WaitForExit(5s);
  ASSERT_TRUE(status);
  // Only the trap exits with 0. The shell runs it between commands, hence the many short sleeps;
  // if no signal came, the loop would run out after about 5 s and exit with 9.
  EXPECT_EQ(status->exit_code, 0);
  session.Inspect([&](VtermScreen& screen) {
    EXPECT_EQ(screen.rows(), 30);
    EXPECT_EQ(screen.columns(), 100);
  });
  const std::string text = ScreenText(session);
  EXPECT_NE(text.find("30 100"), std::string::npos) << text;
}

TEST(PtySession, ReportsTheSignalThatEndedTheProgram) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    // exec puts sleep in the shell's own process, so the status is that of the process signalled.
    PtySession session(Shell("exec sleep 10"));
    // Gives the shell time to reach the exec.
    std::this_thread::sleep_for(100ms);
    session.SendSignal(signal);
    const auto status = session.WaitForExit(2s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->signaled);
    EXPECT_EQ(status->signal, signal);
  }
}

TEST(PtySession, JobControlStopsAndContinuesTheProgram) {
  // The program's process group is not orphaned: a default SIGTSTP stops it, as in a shell.
  PtySession session(Shell("exec sleep 10"));
  std::this_thread::sleep_for(100ms);
  session.SendSignal(SIGTSTP);
  // The stop must be seen before SIGCONT is sent, because SIGCONT discards a stop signal that is
  // still pending.
  EXPECT_TRUE(session.WaitForStopped(2s));
  session.SendSignal(SIGCONT);
  EXPECT_TRUE(session.WaitForContinued(2s));
  EXPECT_TRUE(session.running());
  session.SendSignal(SIGTERM);
  ASSERT_TRUE(session.WaitForExit(2s));
}

TEST(PtySession, ClosingTheTerminalHangsUpTheProgram) {
  PtySession session(Shell("exec sleep 10"));
  std::this_thread::sleep_for(100ms);
  // No signal is sent here: closing the master side makes the kernel send SIGHUP to the terminal's
  // session leader.
  session.CloseMaster();
  const auto status = session.WaitForExit(2s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signaled);
  EXPECT_EQ(status->signal, SIGHUP);
}

TEST(PtySession, ReadsTheTerminalModesTheProgramLeaves) {
  PtySession session(Shell("stty raw -echo; echo ready; sleep 0.3"));
  ASSERT_TRUE(WaitForText(session, "ready"));
  // Read while the script sleeps, so with the program still alive; the same modes are read again
  // after its exit.
  const termios during = session.TerminalModes();
  EXPECT_EQ(during.c_lflag & ICANON, 0u);
  EXPECT_NE(session.initial_modes().c_lflag & ICANON, 0u);
  ASSERT_TRUE(session.WaitForExit(5s));
  EXPECT_FALSE(SameModes(session.TerminalModes(), session.initial_modes()));

  // stty -g prints the modes in a form that stty takes back, so this script leaves the terminal as
  // it found it.
  PtySession tidy(Shell(R"(s=$(stty -g); stty raw -echo; stty "$s")"));
  ASSERT_TRUE(tidy.WaitForExit(5s));
  EXPECT_TRUE(SameModes(tidy.TerminalModes(), tidy.initial_modes()))
      << DescribeModes(tidy.TerminalModes()) << " vs " << DescribeModes(tidy.initial_modes());
}

TEST(PtySession, ProbesPenAndAutowrapLeftByTheProgram) {
  {
    PtySession session(Shell(R"(printf 'x')"));
    ASSERT_TRUE(session.WaitForExit(5s));
    session.Inspect([](VtermScreen& screen) {
      EXPECT_TRUE(PenIsDefault(screen));
      EXPECT_TRUE(AutowrapIsOn(screen));
    });
  }
  {
    // Red and blinking text is set and autowrap turned off, and neither is undone before the exit.
    PtySession session(Shell(R"(printf '\033[31;5m\033[?7l')"));
    ASSERT_TRUE(session.WaitForExit(5s));
    session.Inspect([](VtermScreen& screen) {
      EXPECT_FALSE(PenIsDefault(screen));
      EXPECT_FALSE(AutowrapIsOn(screen));
    });
  }
}

TEST(PtySession, EnvironmentIsSetAndRemovedPerRun) {
  // Set in the test's own process, from which the program would inherit it. The nullopt entry must
  // remove it: the script prints "unset" only for a missing variable, not for an empty one.
  setenv("DAWN_HARNESS_REMOVED", "present", 1);
  PtyProgram program =
      Shell(R"(printf '%s|%s|%s' "$TERM" "${DAWN_HARNESS_REMOVED-unset}" "$COLORTERM")");
  program.environment = {{"TERM", "xterm-256color"},
                         {"DAWN_HARNESS_REMOVED", std::nullopt},
                         {"COLORTERM", "truecolor"}};
  PtySession session(program);
  ASSERT_TRUE(session.WaitForExit(5s));
  EXPECT_NE(ScreenText(session).find("xterm-256color|unset|truecolor"), std::string::npos);
}

TEST(PtySession, StartsTheProgramWithTheSignalsAskedToBeIgnored) {
  // An ignored signal stays ignored across exec, so the shell outlives the SIGINT it sends itself;
  // by default it would die before the echo.
  PtyProgram program = Shell("kill -INT $$; echo survived");
  program.ignored_signals = {SIGINT};
  PtySession session(program);
  const auto status = session.WaitForExit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_NE(ScreenText(session).find("survived"), std::string::npos);
}

TEST(RunWithoutTerminal, GivesNoTerminalAndCapturesBothStreams) {
  const std::string dir = ::testing::TempDir();
  // "no-tty" is printed only if neither stdin nor stdout is a terminal, and "eof" only if read
  // finds no input.
  const auto status = RunWithoutTerminal(
      Shell("test -t 0 || test -t 1 || echo no-tty; read line || echo eof; echo err >&2; exit 4"),
      dir + "/harness_out.txt", dir + "/harness_err.txt", 5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->exit_code, 4);
  std::ifstream out(dir + "/harness_out.txt");
  std::stringstream text;
  text << out.rdbuf();
  // The exact match also shows that "err" did not end up in the stdout file.
  EXPECT_EQ(text.str(), "no-tty\neof\n");
  std::ifstream err(dir + "/harness_err.txt");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "err");
}

}  // namespace
}  // namespace dawn::testing
