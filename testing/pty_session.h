#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/child_process.h"
#include "testing/job_control_shell.h"
#include "testing/program_run.h"
#include "testing/screen_snapshot.h"
#include "testing/terminal_modes.h"
#include "testing/vterm_screen.h"

namespace dawn::testing {

// Runs a program on a fresh pseudo-terminal the way a shell runs a job: a small
// session leader (standing in for the shell) owns the terminal, and the program
// runs in its own foreground process group, so job control (SIGTSTP) and hangup
// (SIGHUP forwarded by the leader) behave as they do in a real terminal.
//
// A reader thread feeds everything the program writes into a libvterm screen,
// writes libvterm's answers to queries back, and takes a snapshot at the end of
// every synchronized update (several in one read give one each) and whenever the
// output pauses for a few ms.
class PtySession {
 public:
  explicit PtySession(const PtyProgram& program);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return program_pid_; }
  SteadyTime start_time() const { return start_time_; }

  // Bytes as typed on the terminal's keyboard.
  void WriteInput(std::string_view bytes);
  // New window size: the kernel sends SIGWINCH to the foreground process group.
  void Resize(int rows, int columns);
  void SendSignal(int signal);
  // The terminal goes away: the program's side is hung up.
  void CloseMaster();

  // The program's end, once all it wrote has been read; nullopt on timeout.
  std::optional<ProcessStatus> WaitForExit(std::chrono::milliseconds timeout);
  // Whether the program was seen stopped (true) or running again (false) within the timeout.
  bool WaitForStopped(std::chrono::milliseconds timeout);
  bool WaitForContinued(std::chrono::milliseconds timeout);
  bool running() const;

  // Waits until `condition` holds for the screen (checked after every read).
  bool WaitForScreen(const std::function<bool(const VtermScreen&)>& condition,
                     std::chrono::milliseconds timeout);
  // Waits until at least `count` snapshots have been taken.
  bool WaitForSnapshots(std::size_t count, std::chrono::milliseconds timeout);
  // Waits until nothing has arrived for `quiet`.
  void WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  // Runs `inspect` on the live screen, with the reader held off.
  void Inspect(const std::function<void(VtermScreen&)>& inspect);
  ScreenSnapshot Snapshot();
  std::vector<ScreenSnapshot> Snapshots() const;
  std::string Output() const;

  // The terminal's modes as the program's side sees them.
  termios TerminalModes() const;
  // The modes the terminal had before the program started.
  const termios& initial_modes() const { return initial_modes_; }
  // Bytes typed that nobody has read (FIONREAD counts only whole lines in canonical
  // mode, so this reads them without canonical processing and leaves the modes as found).
  std::string TakeUnreadInput();

 private:
  void ReadLoop();
  void HandleOutput(const char* bytes, std::size_t length, SteadyTime now);
  void TakeInLocked(std::string_view bytes, SteadyTime now);
  void HandleJobEvent(const JobEvent& event);
  void SnapshotLocked(SteadyTime now);
  void Stop();

  int master_fd_ = -1;
  int slave_fd_ = -1;  // kept open: termios and unread input are read through it
  int events_fd_ = -1;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  std::optional<ChildProcess> leader_;
  pid_t program_pid_ = -1;
  SteadyTime start_time_{};
  termios initial_modes_{};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  VtermScreen screen_;
  // Counts the changes to screen_, so that a wait looks again only at a new screen.
  std::uint64_t screen_changes_ = 0;
  std::string output_;
  std::vector<ScreenSnapshot> snapshots_;
  std::optional<SteadyTime> burst_start_;
  std::size_t burst_start_offset_ = 0;
  SteadyTime last_read_{};
  std::string sync_tail_;
  bool close_requested_ = false;
  bool master_hung_up_ = false;  // EIO: nobody holds the other side
  bool stopped_ = false;
  int stop_count_ = 0;
  int continue_count_ = 0;
  std::optional<ProcessStatus> exit_status_;
  bool leader_gone_ = false;
  bool stop_reader_ = false;
  std::thread reader_;
};

}  // namespace dawn::testing
