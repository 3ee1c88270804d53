// Labels: threaded (its cases start threads: the ThreadSanitizer tree runs them)
#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/crash_reset.h"
#include "testing/child_process.h"
#include "testing/sanitizers.h"
#include "testing/vterm_screen.h"

namespace dawn {
namespace {

using testing::ChildProcess;
using testing::ProcessStatus;
using testing::VtermScreen;

// Closes a frame, so reading up to it takes exactly one frame from the pty.
constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr int kWaitMs = 5000;

std::chrono::steady_clock::time_point WaitDeadline() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
}

// Compares field by field, because a memcmp over the whole struct could trip on padding bytes.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TextScreen Picture(int background) {
  TextScreen screen;
  screen.SetColor(14, background);
  screen.ClearScreen();
  // Column 30 is offset 29 in a row's text, and the title has 18 letters; the tests find it with
  // substr(29, 18).
  screen.Locate(2, 30);
  screen.PrintText("Dawn Over Ridgeway");
  screen.Locate(24, 1);
  screen.SetColor(8, background);
  screen.PrintText(std::string(80, '\xB1'));
  return screen;
}

// A pseudo-terminal whose master side the test reads.
class Pty {
 public:
  explicit Pty(int rows = 25, int columns = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // ADD_FAILURE records the error without returning, since the ASSERT macros cannot be used in a
    // constructor.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // Modes belong to the tty and not to a descriptor, so this also sees what a child process
  // changed.
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }
  void Resize(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Reads what the program wrote until `until` has arrived (or the pty
  // closed, or a generous safety timeout).
  std::string ReadUntil(std::string_view until) {
    // Bytes that came after the match stay in buffer_ for the next call: with "abENDcd" waiting, a
    // search for "END" returns "abEND" and keeps "cd". Without a match the caller gets what has
    // arrived so far.
    while (buffer_.find(until) == std::string::npos) {
      pollfd ready{master_, POLLIN, 0};
      // The wait starts anew with each chunk. The object keeps its own slave side open, so a
      // child's death does not close the pty here and a missing sequence ends in this timeout.
      if (poll(&ready, 1, kWaitMs) <= 0) break;
      char chunk[4096];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = buffer_.find(until);
    const std::size_t taken = end == std::string::npos ? buffer_.size() : end + until.size();
    std::string out = buffer_.substr(0, taken);
    buffer_.erase(0, taken);
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string buffer_;
};

// A socket that keeps the boundaries of writes: one recv, one write.
class WriteRecorder {
 public:
  WriteRecorder() { socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_); }
  ~WriteRecorder() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    // A packet longer than the buffer would be cut off, hence a full megabyte.
    std::string chunk(1 << 20, '\0');
    while (true) {
      // Does not block, so a call returns the writes made since the previous call and an empty
      // list when there were none.
      const ssize_t n = recv(fds_[0], chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      writes.emplace_back(chunk.data(), static_cast<std::size_t>(n));
    }
    return writes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(AskTerminfo, ReadsRepFromTheEntryAndRefusesUnknownTerms) {
  struct Case {
    const char* term;
    bool want;
  };
  const Case cases[] = {
      {"xterm-256color", true}, {"xterm", true},           {"screen", false}, {"linux", false},
      {"dumb", false},          {"no-such-term-x", false}, {"", false},       {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "null");
    EXPECT_EQ(AskTerminfo(c.term).offers_rep, c.want);
  }
}

TEST(Terminal, StartSetsShowModesAndRestorePutsThemBackExactly) {
  Pty pty;
  const termios before = pty.Modes();
  {
    Terminal terminal({}, pty.slave(), pty.slave());
    terminal.Start();
    const termios during = pty.Modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C must still work";
    // Input translation is left alone; only line editing and echo are switched off.
    EXPECT_EQ(during.c_iflag, before.c_iflag);
    terminal.Present(Picture(0));
    terminal.Restore();
    EXPECT_TRUE(SameModes(pty.Modes(), before));
    // A second Restore must change nothing, and neither may the destructor, which runs before the
    // last check.
    terminal.Restore();
    EXPECT_TRUE(SameModes(pty.Modes(), before));
  }
  EXPECT_TRUE(SameModes(pty.Modes(), before));
}

int PendingInput(const Pty& pty) {
  int pending = 0;
  ioctl(pty.slave(), FIONREAD, &pending);
  return pending;
}

// Waits (with a generous safety timeout) until the pty has passed on what was typed.
void WaitForPendingInput(const Pty& pty, int bytes) {
  // The loop gives up silently after about five seconds, so a caller that depends on the count has
  // to check it.
  for (int i = 0; i < kWaitMs && PendingInput(pty) < bytes; ++i) usleep(1000);
}

// The four typed bytes must survive both mode changes. Reading them, or setting the modes with
// TCSAFLUSH, which discards unread input, would lose them.
TEST(Terminal, KeysTypedDuringTheShowStayForTheShell) {
  Pty pty;
  // The newline matters: the pty is still in line mode, where only finished lines count as
  // pending. The later "c" needs none, because the show has turned ICANON off.
  ASSERT_EQ(write(pty.master(), "ab\n", 3), 3);
  WaitForPendingInput(pty, 3);
  ASSERT_EQ(PendingInput(pty), 3);
  {
    Terminal terminal({}, pty.slave(), pty.slave());
    terminal.Start();
    ASSERT_EQ(write(pty.master(), "c", 1), 1);
    WaitForPendingInput(pty, 4);
    terminal.Present(Picture(0));
    terminal.Restore();
  }
  EXPECT_EQ(PendingInput(pty), 4);
}

TEST(Terminal, EachFrameIsOneWriteAndAnUnchangedFrameNone) {
  WriteRecorder output;
  Terminal terminal({}, -1, output.fd());
  terminal.Start();
  EXPECT_EQ(terminal.size(), (TerminalSize{25, 80})) << "not a tty: 80x25";
  TextScreen screen = Picture(1);
  terminal.Present(screen);
  // Taking the writes empties the socket, so each check sees only what the latest calls wrote.
  auto writes = output.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(writes[0].starts_with("\x1b[?7l")) << "autowrap off comes with the first frame";
  EXPECT_TRUE(writes[0].ends_with(kFrameEnd));

  terminal.Present(screen);
  EXPECT_TRUE(output.Writes().empty());

  screen.Locate(10, 10);
  screen.PrintText("x");
  terminal.Present(screen);
  writes = output.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(writes[0].ends_with(kFrameEnd));

  terminal.Restore();
  writes = output.Writes();
  ASSERT_EQ(writes.size(), 1u);
  // The picture's cursor is hidden and the terminal has 25 rows, so the reset parks the cursor on
  // the bottom row.
  EXPECT_EQ(writes[0], ResetSequence({25, 1}));
  // After Restore the terminal belongs to the shell again: a late Present and a second Restore
  // must both stay silent.
  terminal.Present(Picture(2));
  terminal.Restore();
  EXPECT_TRUE(output.Writes().empty()) << "nothing after the end";
}

TEST(Terminal, LeavesTheUsersTerminalWithThePictureAndACursorBelowIt) {
  // Five rows more than the picture leave room for the cursor to rest on row 26.
  Pty pty(30, 100);
  VtermScreen vt(30, 100);
  const TextScreen screen = Picture(1);
  {
    Terminal terminal({}, pty.slave(), pty.slave());
    terminal.Start();
    EXPECT_EQ(terminal.size(), (TerminalSize{30, 100}));
    terminal.Present(screen);
    terminal.Restore();
  }
  // Nothing reads the master before this point, so the frame and the reset have to fit in the
  // pty's buffer. The picture keeps its cursor hidden, so the first show-cursor sequence belongs
  // to the reset.
  vt.Write(pty.ReadUntil("\x1b[?25h"));
  EXPECT_FALSE(vt.alternate_screen_entered());
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor_row(), 26);
  EXPECT_EQ(vt.cursor_column(), 1);
  EXPECT_EQ(vt.RowText(2).substr(29, 18), "Dawn Over Ridgeway");
  // 100 letters fill row 26 and the 101st wraps to row 27.
  vt.Write(std::string(101, 'w'));  // autowrap is back on
  EXPECT_EQ(vt.TextAt(27, 1), "w");
  EXPECT_TRUE(vt.At(27, 1).background.is_default);
}

TEST(Terminal, RepaintsAtTheNewSizeOnSigwinch) {
  Pty pty;
  VtermScreen vt(25, 80);
  const TextScreen screen = Picture(4);
  Terminal terminal({}, pty.slave(), pty.slave());
  terminal.Start();
  terminal.Present(screen);
  vt.Write(pty.ReadUntil(kFrameEnd));

  // The new size must be in place before the signal goes out, since that is when the terminal
  // looks it up.
  pty.Resize(20, 60);
  vt.Resize(20, 60);
  // Wipes the emulator, so that whatever it shows afterwards was drawn by the repaint. No second
  // Present is made.
  vt.Write("\x1b[H\x1b[2J");
  // The pty is not the test's controlling terminal, so resizing it does not signal this process;
  // the test does so itself.
  kill(getpid(), SIGWINCH);
  vt.Write(pty.ReadUntil(kFrameEnd));
  EXPECT_EQ(terminal.size(), (TerminalSize{20, 60}));
  EXPECT_EQ(vt.RowText(2).substr(29, 18), "Dawn Over Ridgeway");
  EXPECT_EQ(testing::VgaColorOf(vt.At(20, 60).background), 4);
  terminal.Restore();
}

// Notes each call of the terminal's signal path as a letter on a pipe:
// f(reeze), h(alt the sound), s(uspend), r(esume).
class PipeListener final : public TerminalListener {
 public:
  explicit PipeListener(int fd) : fd_(fd) {}
  void Freeze() override { Note('f'); }
  void StopSound() override { Note('h'); }
  void Suspend() override { Note('s'); }
  void Resume() override { Note('r'); }

 private:
  // A single write call with no allocation is allowed in a signal handler, and a pipe carries the
  // letters from a forked child to the parent.
  void Note(char letter) { (void)!write(fd_, &letter, 1); }
  int fd_;
};

TEST(Terminal, DiesByTheSameSignalAfterStoppingSoundAndRestoring) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    Pty pty;
    int hook[2];
    ASSERT_EQ(pipe(hook), 0);
    const termios before = pty.Modes();
    auto child = ChildProcess::Fork([&] {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      Terminal terminal({}, pty.slave(), pty.slave());
      PipeListener listener(hook[1]);
      terminal.SetListener(&listener);
      terminal.Start();
      terminal.Present(Picture(1));
      kill(getpid(), signal);
      pause();
      _exit(0);
    });
    ASSERT_TRUE(child);
    close(hook[1]);  // the child's end alone: its end closes the pipe
    VtermScreen vt(25, 80);
    vt.Write(pty.ReadUntil("\x1b[?25h"));
    const std::optional<ProcessStatus> status = child->Wait(WaitDeadline());
    ASSERT_TRUE(status) << "still running 5 s after the signal";
    ASSERT_TRUE(status->signaled) << "exited " << status->exit_code;
    EXPECT_EQ(status->signal, signal);
    std::string calls;
    EXPECT_TRUE(testing::ReadUntilEnd(hook[0], calls, WaitDeadline()));
    EXPECT_EQ(calls, "fh") << "frozen first, the sound stopped after";
    EXPECT_TRUE(SameModes(pty.Modes(), before));
    EXPECT_TRUE(vt.cursor_visible());
    // The shell's newline after a job a signal ended lands on the bottom row
    // without scrolling the picture.
    vt.Write("\r\n");
    EXPECT_EQ(vt.cursor_row(), 25);
    EXPECT_EQ(vt.cursor_column(), 1);
    EXPECT_EQ(vt.lines_scrolled_off(), 0);
    close(hook[0]);
  }
}

// Reads one int from a pipe, or -1 after a generous safety timeout.
int ReadInt(int fd) {
  pollfd ready{fd, POLLIN, 0};
  int value = -1;
  // An int is far below the size that a pipe writes in one piece, so it arrives whole.
  if (poll(&ready, 1, kWaitMs) != 1 || read(fd, &value, sizeof value) != sizeof value) return -1;
  return value;
}

void WriteInt(int fd, int value) { (void)!write(fd, &value, sizeof value); }

// Whether `condition` came true within kWaitMs.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto give_up = WaitDeadline();
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What /proc tells of a process: whether one of its threads is inside
// write(2); whether it is stopped or holds `signal` pending for the process.
bool AThreadIsInWrite(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "syscall");
    long number = -1;
    if (in >> number && number == SYS_write) return true;
  }
  return false;
}

bool StoppedOrPending(pid_t pid, int signal) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("State:") && line.find('T') != std::string::npos) return true;
    if (line.starts_with("ShdPnd:")) {
      const unsigned long long pending = std::stoull(line.substr(7), nullptr, 16);
      if ((pending >> (signal - 1)) & 1) return true;
    }
  }
  return false;
}

// Ctrl-Z gives the shell its terminal back; fg brings the show's modes and
// the picture back, once. A later Ctrl-Z that comes while the show is busy
// with its terminal (a repaint into output stopped by Ctrl-S) is the show's
// too: once the terminal reads again, its modes come back, then the show stops.
TEST(Terminal, SuspendRestoresTheTerminalAndResumeRepaints) {
  Pty pty;
  const termios before = pty.Modes();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // A session leader with the pty as its terminal runs the show as a job in a
  // process group of its own, as a shell would, and reports its job's states.
  auto leader = ChildProcess::Fork([&] {
    setsid();
    ioctl(pty.slave(), TIOCSCTTY, 0);
    int go[2];
    if (pipe(go) != 0) _exit(1);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      char byte = 0;
      if (read(go[0], &byte, 1) != 1) _exit(1);
      Terminal terminal({}, pty.slave(), pty.slave());
      terminal.Start();
      terminal.Present(Picture(1));
      while (true) pause();
    }
    setpgid(job, job);
    tcsetpgrp(pty.slave(), job);
    (void)!write(go[1], "g", 1);
    WriteInt(report[1], job);
    while (true) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED | WCONTINUED) != job) _exit(1);
      WriteInt(report[1], status);
      if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
  });
  ASSERT_TRUE(leader);
  const pid_t job = ReadInt(report[0]);
  ASSERT_GT(job, 0);
  // Whatever happens below, the job does not outlive the test.
  const std::unique_ptr<const pid_t, void (*)(const pid_t*)> kill_job(
      &job, [](const pid_t* pid) { kill(*pid, SIGKILL); });
  VtermScreen vt(25, 80);
  vt.Write(pty.ReadUntil(kFrameEnd));
  ASSERT_EQ(pty.Modes().c_lflag & ECHO, 0u);

  kill(job, SIGTSTP);
  vt.Write(pty.ReadUntil("\x1b[?25h"));
  const int stopped = ReadInt(report[0]);
  EXPECT_TRUE(WIFSTOPPED(stopped));
  EXPECT_TRUE(SameModes(pty.Modes(), before)) << "the shell gets its modes back";
  EXPECT_TRUE(vt.cursor_visible());

  vt.Write("\x1b[0m\x1b[2J");  // the shell draws over the picture
  kill(job, SIGCONT);
  vt.Write(pty.ReadUntil(kFrameEnd));
  EXPECT_TRUE(WIFCONTINUED(ReadInt(report[0])));
  EXPECT_EQ(pty.Modes().c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(vt.RowText(2).substr(29, 18), "Dawn Over Ridgeway");
  EXPECT_EQ(testing::VgaColorOf(vt.At(25, 80).background), 1);
  EXPECT_FALSE(vt.cursor_visible());

  // The SIGCONT that resumed it was answered by that one repaint: the next
  // frame, a resize's, enters no modes again.
  pty.Resize(30, 100);
  vt.Resize(30, 100);
  const std::string resized = pty.ReadUntil(kFrameEnd);
  vt.Write(resized);
  EXPECT_EQ(resized.find(EnterModesSequence()), std::string::npos)
      << "the picture was repainted a second time after going on";

  ASSERT_EQ(tcflow(pty.slave(), TCOOFF), 0);
  pty.Resize(25, 80);
  vt.Resize(25, 80);
  // Its repaint is under way, held by the stopped output.
  EXPECT_TRUE(WaitUntil([&] { return AThreadIsInWrite(job); })) << "no repaint began";
  kill(job, SIGTSTP);
  EXPECT_TRUE(WaitUntil([&] { return StoppedOrPending(job, SIGTSTP); }));
  ASSERT_EQ(tcflow(pty.slave(), TCOON), 0);
  vt.Write(pty.ReadUntil("\x1b[?25h"));
  EXPECT_TRUE(WIFSTOPPED(ReadInt(report[0])));
  EXPECT_TRUE(SameModes(pty.Modes(), before))
      << "stopped with the show's modes left on the terminal";
  EXPECT_TRUE(vt.cursor_visible());
  kill(job, SIGCONT);
  vt.Write(pty.ReadUntil(kFrameEnd));
  EXPECT_TRUE(WIFCONTINUED(ReadInt(report[0])));

  kill(job, SIGTERM);
  pty.ReadUntil("\x1b[?25h");
  const int ended = ReadInt(report[0]);
  EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM);
  EXPECT_TRUE(SameModes(pty.Modes(), before));
  EXPECT_TRUE(leader->Wait(WaitDeadline())) << "the stand-in shell did not end with its job";
  close(report[0]);
  close(report[1]);
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// A child that starts a terminal on the pty, presents a picture and raises
// `signal`, with `earlier` installed as its handler before the terminal's.
std::optional<ChildProcess> CrashAfterAPicture(const Pty& pty, int signal,
                                               void (*earlier)(int, siginfo_t*, void*) = nullptr) {
  return ChildProcess::Fork([&] {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (earlier != nullptr) {
      struct sigaction action {};
      action.sa_sigaction = earlier;
      action.sa_flags = SA_SIGINFO;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
    Terminal terminal({}, pty.slave(), pty.slave());
    terminal.Start();
    terminal.Present(Picture(1));
    raise(signal);
    _exit(0);
  });
}

TEST(Terminal, FatalSignalWritesTheResetAndRestoresModes) {
  const int signals[] = {SIGSEGV, SIGABRT, SIGFPE};
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    Pty pty;
    const termios before = pty.Modes();
    auto child = CrashAfterAPicture(pty, signal);
    ASSERT_TRUE(child);
    const std::string output = pty.ReadUntil("\x1b[?25h");
    const std::optional<ProcessStatus> status = child->Wait(WaitDeadline());
    ASSERT_TRUE(status) << "still running 5 s after the signal";
    // Handed on: a sanitizer that handles the signal reports it and ends the
    // process its own way (ThreadSanitizer with an exit status of its own).
    if (kThreadSanitizer) {
      EXPECT_TRUE(status->signaled || (status->exited && status->exit_code != 0));
    } else if (kAddressSanitizer && signal != SIGABRT) {
      ASSERT_TRUE(status->signaled);
      EXPECT_TRUE(status->signal == signal || status->signal == SIGABRT) << status->signal;
    } else {
      ASSERT_TRUE(status->signaled);
      EXPECT_EQ(status->signal, signal);
    }
    EXPECT_TRUE(output.ends_with(ResetSequence(SignalRestingCursor({25, 80}))));
    EXPECT_TRUE(SameModes(pty.Modes(), before));
  }
}

// The handler found at start (a sanitizer's, a debugger's) is handed the
// crash only once the terminal has its modes and its reset.
std::atomic<int> g_earlier_handler_fd{-1};
termios g_modes_before{};

void EarlierHandler(int, siginfo_t*, void*) {
  termios now{};
  const int fd = g_earlier_handler_fd.load();
  const bool restored = tcgetattr(fd, &now) == 0 && SameModes(now, g_modes_before);
  const char* mark =
      restored ? "[earlier handler: modes restored]" : "[earlier handler: show modes]";
  (void)!write(fd, mark, std::strlen(mark));
}

TEST(Terminal, FatalSignalReachesTheEarlierHandlerAfterTheReset) {
  Pty pty;
  const termios before = pty.Modes();
  g_earlier_handler_fd = pty.slave();
  g_modes_before = before;
  auto child = CrashAfterAPicture(pty, SIGSEGV, &EarlierHandler);
  ASSERT_TRUE(child);
  const std::string output = pty.ReadUntil("]");
  const std::optional<ProcessStatus> status = child->Wait(WaitDeadline());
  ASSERT_TRUE(status) << "still running 5 s after the signal";
  // ThreadSanitizer ends a crashed process its own way.
  if (!kThreadSanitizer) {
    EXPECT_TRUE(status->signaled && status->signal == SIGSEGV) << "not ended by SIGSEGV";
  }
  // Read up to the earlier handler's mark: the reset comes before it.
  const std::size_t handed_on_at = output.find("[earlier handler");
  ASSERT_NE(handed_on_at, std::string::npos) << "the earlier handler was not called";
  EXPECT_NE(output.substr(0, handed_on_at).rfind(ResetSequence(SignalRestingCursor({25, 80}))),
            std::string::npos)
      << "the earlier handler ran before the reset was written";
  EXPECT_NE(output.find("[earlier handler: modes restored]"), std::string::npos)
      << "the earlier handler ran with the show's modes on the terminal";
}

// A full pipe, non-blocking: a terminal that takes no more output.
struct StalledPipe {
  StalledPipe() {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_NONBLOCK) != 0) ADD_FAILURE() << "pipe2";
    read_fd = fds[0];
    write_fd = fds[1];
    const std::string filler(4096, 'x');
    while (write(write_fd, filler.data(), filler.size()) > 0) {
    }
    if (errno != EAGAIN) ADD_FAILURE() << "the pipe did not fill";
  }
  ~StalledPipe() {
    close(read_fd);
    close(write_fd);
  }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;
  int read_fd = -1;
  int write_fd = -1;
};

// A terminal that never reads again is given the whole deadline and no more.
TEST(CrashReset, GivesAStalledTerminalItsWholeDeadlineAndNoMore) {
  StalledPipe stalled;
  CrashReset reset;
  reset.SetFds(-1, stalled.write_fd, stalled.write_fd);
  reset.Publish(ResetSequence({25, 1}));
  reset.Arm();
  const auto start = std::chrono::steady_clock::now();
  reset.Run();
  const double took_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Counted in whole milliseconds: up to one less.
  constexpr double kDeadlineMs = CrashReset::kDeadlineMs;
  std::printf("gave up after %.1f ms (deadline %.0f ms, at most %.0f ms: margin %.1f ms)\n",
              took_ms, kDeadlineMs, kDeadlineMs + 300, kDeadlineMs + 300 - took_ms);
  EXPECT_GE(took_ms, kDeadlineMs - 1);
  EXPECT_LT(took_ms, kDeadlineMs + 300);
}

// A terminal that reads nothing (XOFF, a stalled link) holds the reset's
// write until its deadline; the modes must not wait for it.
TEST(CrashReset, RestoresTheModesBeforeTheResetWaitsOnAStalledTerminal) {
  Pty pty;
  const termios before = pty.Modes();
  termios show = before;
  show.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &show), 0);
  StalledPipe stalled;

  CrashReset reset;
  reset.SetFds(pty.slave(), stalled.write_fd, stalled.write_fd);
  reset.SetModes(true, before);
  reset.Publish(ResetSequence({25, 1}));
  reset.Arm();
  constexpr int kDeadlineMs = 10'000;
  std::atomic<bool> done{false};
  std::thread crash([&] {
    reset.Run(kDeadlineMs);
    done = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!SameModes(pty.Modes(), before) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(SameModes(pty.Modes(), before)) << "the modes waited for the reset";
  EXPECT_FALSE(done) << "the reset did not wait: the output was not stalled";
  // Read the pipe dry: the reset goes through once the terminal reads again.
  std::string read_back;
  char chunk[4096];
  const auto read_give_up = WaitDeadline();
  while (std::chrono::steady_clock::now() < read_give_up) {
    const bool written = done;
    const ssize_t n = read(stalled.read_fd, chunk, sizeof chunk);
    if (n > 0) {
      read_back.append(chunk, static_cast<std::size_t>(n));
    } else if (written) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(done) << "the reset was not through 5 s after the terminal read again";
  crash.join();
  EXPECT_TRUE(read_back.ends_with(ResetSequence({25, 1})));
}

TEST(Terminal, SignalIgnoredAtStartStaysIgnored) {
  Pty pty;
  auto child = ChildProcess::Fork([&] {
    signal(SIGHUP, SIG_IGN);
    Terminal terminal({}, pty.slave(), pty.slave());
    terminal.Start();
    // Pending signals are taken lowest first: a SIGHUP kept pending would win.
    kill(getpid(), SIGHUP);
    kill(getpid(), SIGTERM);
    pause();
    _exit(0);
  });
  ASSERT_TRUE(child);
  pty.ReadUntil("\x1b[?25h");
  const std::optional<ProcessStatus> status = child->Wait(WaitDeadline());
  ASSERT_TRUE(status) << "still running 5 s after SIGTERM";
  ASSERT_TRUE(status->signaled);
  EXPECT_EQ(status->signal, SIGTERM);
}

TEST(Terminal, ClosedOutputExitsQuietlyAfterStoppingSound) {
  int hook[2];
  ASSERT_EQ(pipe(hook), 0);
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  // No reader from the start, so the child's first write fails however the
  // two processes are scheduled.
  close(output[0]);
  auto child = ChildProcess::Fork([&] {
    Terminal terminal({}, -1, output[1]);
    PipeListener listener(hook[1]);
    terminal.SetListener(&listener);
    terminal.Start();
    terminal.Present(Picture(1));
    _exit(0);
  });
  ASSERT_TRUE(child);
  close(output[1]);
  close(hook[1]);  // a child that never ran the hook gives EOF, not a hang
  const std::optional<ProcessStatus> status = child->Wait(WaitDeadline());
  ASSERT_TRUE(status) << "still running 5 s after its output closed";
  ASSERT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, Terminal::kOutputClosedExitStatus);
  std::string calls;
  EXPECT_TRUE(testing::ReadUntilEnd(hook[0], calls, WaitDeadline()));
  EXPECT_EQ(calls, "fh") << "frozen first, the sound stopped after";
  close(hook[0]);
}

}  // namespace
}  // namespace dawn
