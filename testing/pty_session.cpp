/*
 * Runs a program on a pseudo-terminal, feeds its output to a virtual screen and keeps a timed
 * snapshot for each burst of output. The constructor opens the terminal, forks the session leader
 * that starts the program, and starts a reader thread that polls the terminal, the leader's event
 * pipe and a wake pipe. That thread updates the screen, the output and the job's state under
 * mutex_ and notifies changed_, on which the waiting methods sleep. Stop and CloseMaster ask
 * something of it by setting a flag and writing a byte to the wake pipe.
 */
#include "testing/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

// Output quiet for this long ends a burst, and a snapshot is taken.
constexpr auto kQuiet = 4ms;
// Once the program has ended, what it wrote is taken to be all read when the
// terminal has been quiet this long.
constexpr auto kDrainQuiet = 30ms;
// Turns off private mode 2026, which ends a synchronized update; HandleOutput cuts the output into
// snapshots here.
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// Reads errno, so it has to be called straight after the call that failed.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PtySession::PtySession(const PtyProgram& program) : screen_(program.rows, program.columns) {
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0) Fail("posix_openpt");
  if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) Fail("grantpt/unlockpt");
  char slave_name[128];
  if (ptsname_r(master_fd_, slave_name, sizeof slave_name) != 0) Fail("ptsname_r");
  slave_fd_ = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) Fail("open slave");

  // Size and modes are set before the fork, so the program finds them in place from its first
  // instruction.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(program.rows);
  size.ws_col = static_cast<unsigned short>(program.columns);
  if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  termios modes{};
  if (tcgetattr(slave_fd_, &modes) != 0) Fail("tcgetattr");
  modes.c_iflag |= IUTF8;
  if (tcsetattr(slave_fd_, TCSANOW, &modes) != 0) Fail("tcsetattr");
  // Read back after the change, so the initial modes include IUTF8.
  tcgetattr(slave_fd_, &initial_modes_);

  ChildOptions options = ProgramOptions(program);
  options.terminal_fd = slave_fd_;
  options.in = options.out = options.err = Stream::Terminal();
  options.session = ChildSession::kForegroundGroup;
  options.no_core_file = true;  // SIGQUIT leaves no core file behind
  // Built before the fork, because the child may make only async-signal-safe calls and so cannot
  // allocate.
  const PreparedChild prepared(options);

  int events[2];
  int wake[2];
  if (pipe2(events, O_CLOEXEC) != 0 || pipe2(wake, O_CLOEXEC) != 0) Fail("pipe2");
  wake_read_fd_ = wake[0];
  wake_write_fd_ = wake[1];

  start_time_ = std::chrono::steady_clock::now();
  leader_ = ChildProcess::Fork([&] { RunJobControlShell(slave_fd_, events[1], prepared); });
  if (!leader_) Fail("fork");
  // The leader must hold the only write end left, or the reader would never see the pipe close
  // when the leader goes.
  close(events[1]);
  events_fd_ = events[0];

  JobEvent started;
  // Blocks until the leader reports. If it exits before it has a job, the pipe closes, the read
  // comes up short and this throws.
  if (read(events_fd_, &started, sizeof started) != static_cast<ssize_t>(sizeof started) ||
      started.kind != JobEvent::kStarted) {
    throw std::runtime_error("the session leader did not start " + program.path);
  }
  program_pid_ = started.pid;
  // Started last, once the descriptors and the pid it shares with the other methods are set.
  reader_ = std::thread([this] { ReadLoop(); });
}

PtySession::~PtySession() {
  bool ended;
  {
    std::scoped_lock lock(mutex_);
    ended = exit_status_.has_value() || leader_gone_;
  }
  // A pid that has been reaped may belong to another process, so it is signalled only while no end
  // has been reported.
  if (!ended) {
    kill(program_pid_, SIGKILL);
    kill(program_pid_, SIGCONT);
  }
  // The leader ends with the program; it is killed should it not.
  if (!leader_->Wait(std::chrono::steady_clock::now() + 10s)) leader_->Kill();
  // The reader has to be joined before the descriptors it polls are closed.
  Stop();
  if (master_fd_ >= 0) close(master_fd_);
  close(slave_fd_);
  if (events_fd_ >= 0) close(events_fd_);
  close(wake_read_fd_);
  close(wake_write_fd_);
}

void PtySession::Stop() {
  {
    std::scoped_lock lock(mutex_);
    stop_reader_ = true;
  }
  // The flag is set before the byte is written, so the reader woken by it finds the request at the
  // loop head.
  const char byte = 'q';
  (void)!write(wake_write_fd_, &byte, 1);
  if (reader_.joinable()) reader_.join();
}

// Each round looks at the requests under the lock, polls without it, and handles what is ready.
// The lock is not held during poll, so input and waiting methods can go on meanwhile.
void PtySession::ReadLoop() {
  std::vector<char> buffer(1 << 16);
  while (true) {
    pollfd fds[3];
    nfds_t count = 0;
    int master = -1;
    bool in_burst;
    {
      std::scoped_lock lock(mutex_);
      if (stop_reader_) return;
      if (close_requested_ && master_fd_ >= 0) {
        close(master_fd_);
        master_fd_ = -1;
        changed_.notify_all();
      }
      // A hung-up terminal would make poll return at once every time, so it is left out from then
      // on.
      master = master_hung_up_ ? -1 : master_fd_;
      in_burst = burst_start_.has_value();
    }
    fds[count++] = pollfd{wake_read_fd_, POLLIN, 0};
    // The indexes are taken as the array fills, since the terminal or the event pipe may be absent
    // and the later entries then move up.
    const nfds_t master_index = count;
    if (master >= 0) fds[count++] = pollfd{master, POLLIN, 0};
    const nfds_t events_index = count;
    if (events_fd_ >= 0) fds[count++] = pollfd{events_fd_, POLLIN, 0};

    const int timeout_ms = in_burst ? static_cast<int>(kQuiet.count()) : 20;
    const int ready = poll(fds, count, timeout_ms);
    // Taken right after poll, before waiting for any lock, so that it stays close to when the
    // bytes arrived.
    const SteadyTime now = std::chrono::steady_clock::now();
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready == 0) {
      std::scoped_lock lock(mutex_);
      // Nothing came for kQuiet, so the open burst is over and the screen is kept as it stands.
      if (burst_start_) SnapshotLocked(now);
      changed_.notify_all();
      continue;
    }
    if (fds[0].revents != 0) {
      char drain[64];
      (void)!read(wake_read_fd_, drain, sizeof drain);
      continue;  // the loop head sees what was asked
    }
    if (master >= 0 && fds[master_index].revents != 0) {
      const ssize_t got = read(master, buffer.data(), buffer.size());
      if (got > 0) {
        HandleOutput(buffer.data(), static_cast<std::size_t>(got), now);
      } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
        // EIO: no process holds the terminal's other side any more.
        std::scoped_lock lock(mutex_);
        master_hung_up_ = true;
        changed_.notify_all();
      }
    }
    if (events_fd_ >= 0 && fds[events_index].revents != 0) {
      JobEvent event;
      const ssize_t got = read(events_fd_, &event, sizeof event);
      // An event is written in one piece smaller than PIPE_BUF, so it arrives whole; anything else
      // means the leader has gone. Its last event is read before the end of the pipe, so the
      // status is known first.
      if (got == static_cast<ssize_t>(sizeof event)) {
        HandleJobEvent(event);
      } else {
        std::scoped_lock lock(mutex_);
        close(events_fd_);
        events_fd_ = -1;
        leader_gone_ = true;
        changed_.notify_all();
      }
    }
  }
}

void PtySession::HandleOutput(const char* bytes, std::size_t length, SteadyTime now) {
  std::scoped_lock lock(mutex_);
  const std::string_view chunk(bytes, length);
  // Each synchronized update ends a snapshot of its own, also when a late read
  // holds several of them (or the end of one that began in the last read).
  const std::string seen = sync_tail_ + std::string(chunk);
  std::size_t written = 0;
  for (std::size_t at = seen.find(kSyncEnd); at != std::string::npos;
       at = seen.find(kSyncEnd, at + 1)) {
    // Turns a position in `seen` into one in `chunk`. If the last read ended in "ab", escape and
    // "[?20", the tail is 7 bytes; a chunk starting "26l" puts the match at 2, and 2 + 8 - 7 = 3
    // bytes of it complete the update.
    const std::size_t end = at + kSyncEnd.size() - sync_tail_.size();
    TakeInLocked(chunk.substr(written, end - written), now);
    SnapshotLocked(now);
    written = end;
  }
  if (written < length) TakeInLocked(chunk.substr(written), now);
  // One byte less than the sequence is kept: enough to complete a split one, too little to find a
  // whole one twice.
  sync_tail_ = seen.substr(seen.size() - std::min(seen.size(), kSyncEnd.size() - 1));
  // The screen's answers to the program's queries go back as input, as a real terminal would send
  // them.
  const std::string replies = screen_.TakeReplies();
  if (!replies.empty() && master_fd_ >= 0) (void)!write(master_fd_, replies.data(), replies.size());
  changed_.notify_all();
}

void PtySession::TakeInLocked(std::string_view bytes, SteadyTime now) {
  // Noted before the append, so the offset counts the output that came before this burst.
  if (!burst_start_) {
    burst_start_ = now;
    burst_start_offset_ = output_.size();
  }
  last_read_ = now;
  output_.append(bytes);
  screen_.Write(bytes);
  ++screen_changes_;
}

void PtySession::SnapshotLocked(SteadyTime now) {
  ScreenSnapshot snapshot = TakeSnapshot(screen_);
  snapshot.first_byte = burst_start_.value_or(now);
  snapshot.last_byte = last_read_;
  snapshot.bytes_before = burst_start_offset_;
  snapshots_.push_back(std::move(snapshot));
  // The next bytes open a new burst; two updates in one read thus give two snapshots with the same
  // times but different offsets.
  burst_start_.reset();
}

void PtySession::HandleJobEvent(const JobEvent& event) {
  std::scoped_lock lock(mutex_);
  switch (event.kind) {
    case JobEvent::kStopped:
      stopped_ = true;
      ++stop_count_;
      break;
    case JobEvent::kContinued:
      stopped_ = false;
      ++continue_count_;
      break;
    case JobEvent::kEnded:
      exit_status_ = StatusOf(event.wait_status, event.usage);
      break;
    // kStarted does not come here, as the constructor has already read it.
    default:
      break;
  }
  changed_.notify_all();
}

void PtySession::WriteInput(std::string_view bytes) {
  // The lock keeps the reader from closing the terminal during the write, which may take several
  // rounds when only part is accepted.
  std::scoped_lock lock(mutex_);
  if (master_fd_ < 0) throw std::runtime_error("WriteInput after the terminal was closed");
  while (!bytes.empty()) {
    const ssize_t put = write(master_fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("write to terminal");
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void PtySession::Resize(int rows, int columns) {
  std::scoped_lock lock(mutex_);
  // The screen changes size before the ioctl, whose SIGWINCH makes the program redraw; with the
  // lock held, no output is taken in between the two.
  screen_.Resize(rows, columns);
  ++screen_changes_;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
}

void PtySession::SendSignal(int signal) {
  if (kill(program_pid_, signal) != 0) Fail("kill");
}

void PtySession::CloseMaster() {
  std::unique_lock lock(mutex_);
  if (master_fd_ < 0) return;
  // The reader closes it, between two reads, so it never reads a reused descriptor.
  close_requested_ = true;
  const char byte = 'w';
  (void)!write(wake_write_fd_, &byte, 1);
  changed_.wait(lock, [&] { return master_fd_ < 0; });
}

bool PtySession::running() const {
  std::scoped_lock lock(mutex_);
  return !exit_status_.has_value() && !leader_gone_;
}

std::optional<ProcessStatus> PtySession::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  if (!changed_.wait_until(lock, deadline,
                           [&] { return exit_status_.has_value() || leader_gone_; })) {
    return std::nullopt;
  }
  if (!exit_status_) throw std::runtime_error("the session leader ended without a status");
  // The timeout covers the end alone; reading what is left may add up to two seconds.
  const auto drain_deadline = std::chrono::steady_clock::now() + 2s;
  while (master_fd_ >= 0 && !master_hung_up_ && std::chrono::steady_clock::now() < drain_deadline) {
    // Counted from the later of the last read and the end, so a program silent for long before it
    // ended still gets the full kDrainQuiet. An open burst also holds the return back, so its
    // snapshot is there.
    const auto quiet_since = std::max(last_read_, exit_status_->when);
    if (std::chrono::steady_clock::now() - quiet_since >= kDrainQuiet && !burst_start_) break;
    changed_.wait_for(lock, 5ms);
  }
  return exit_status_;
}

bool PtySession::WaitForSnapshots(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return snapshots_.size() >= count; });
}

bool PtySession::WaitForStopped(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return stopped_; });
}

bool PtySession::WaitForContinued(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // stopped_ is also false before any stop, so a continue must have been seen as well.
  return changed_.wait_for(lock, timeout, [&] { return !stopped_ && continue_count_ > 0; });
}

bool PtySession::WaitForScreen(const std::function<bool(const VtermScreen&)>& condition,
                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<std::uint64_t> looked_at;
  return changed_.wait_for(lock, timeout, [&] {
    // Wakeups that left the screen alone skip the condition. looked_at starts empty, so the first
    // check looks at the screen as it is. The condition runs with mutex_ held and should use only
    // the screen it gets.
    if (looked_at == screen_changes_) return false;
    looked_at = screen_changes_;
    return condition(screen_);
  });
}

void PtySession::WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (std::chrono::steady_clock::now() < deadline) {
    // Quiet alone is not enough: the burst must have been closed too, so that its snapshot is
    // already in the list.
    if (std::chrono::steady_clock::now() - last_read_ >= quiet && !burst_start_) return;
    changed_.wait_for(lock, 2ms);
  }
}

void PtySession::Inspect(const std::function<void(VtermScreen&)>& inspect) {
  std::scoped_lock lock(mutex_);
  inspect(screen_);
}

ScreenSnapshot PtySession::Snapshot() {
  std::scoped_lock lock(mutex_);
  // This one is not added to snapshots_ and leaves an open burst open; its bytes_before counts all
  // output so far.
  ScreenSnapshot snapshot = TakeSnapshot(screen_);
  snapshot.first_byte = snapshot.last_byte = last_read_;
  snapshot.bytes_before = output_.size();
  return snapshot;
}

std::vector<ScreenSnapshot> PtySession::Snapshots() const {
  std::scoped_lock lock(mutex_);
  return snapshots_;
}

std::string PtySession::Output() const {
  std::scoped_lock lock(mutex_);
  return output_;
}

termios PtySession::TerminalModes() const {
  termios modes{};
  // Asked through the session's own slave descriptor, which stays open until destruction, so it
  // also works after the program has ended.
  if (tcgetattr(slave_fd_, &modes) != 0) Fail("tcgetattr");
  return modes;
}

std::string PtySession::TakeUnreadInput() {
  termios found{};
  if (tcgetattr(slave_fd_, &found) != 0) Fail("tcgetattr");
  termios raw = found;
  // Without ICANON, input not yet ended by a newline can be read too; VMIN and VTIME of 0 make
  // read return 0 at once when nothing is left, which ends the loop.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(slave_fd_, TCSANOW, &raw) != 0) Fail("tcsetattr");
  std::string unread;
  char buffer[256];
  while (true) {
    const ssize_t got = read(slave_fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    unread.append(buffer, static_cast<std::size_t>(got));
  }
  // Puts back the modes as found, so the caller can still examine what the program left.
  tcsetattr(slave_fd_, TCSANOW, &found);
  return unread;
}

}  // namespace dawn::testing
