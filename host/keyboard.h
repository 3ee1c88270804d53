#pragma once

#include <chrono>
#include <optional>

namespace dawn {

// Key presses on a terminal, seen without reading them: a key is the count of
// unread input bytes (FIONREAD) growing, so the bytes stay for the shell. New
// input is waited for edge-triggered (epoll, EPOLLET) next to a timer at the
// deadline, so bytes already waiting never make the wait spin. Keys from
// elsewhere come in through PressKey.
class Keyboard {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // `input_fd` is not owned. When it is not a terminal no key ever counts.
  explicit Keyboard(int input_fd);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Waits until `deadline` (none: no deadline), until a key is pressed after
  // the call began, or until Wake. True when a key ended the wait. A hung-up
  // terminal lets waits run out.
  bool WaitForKeyUntil(std::optional<TimePoint> deadline);
  // Ends the wait in progress, or the next one, early. Thread-safe.
  void Wake();
  // A key pressed somewhere else (a window): ends the wait in progress as a
  // key on the terminal does; a press while no wait runs does not count.
  // Thread-safe.
  void PressKey();

 private:
  int PendingBytes() const;
  void SleepUntil(TimePoint deadline);
  bool SetTimer(std::optional<TimePoint> deadline);
  void StopWatchingInput();
  bool TakePresses();

  int input_fd_;
  bool watching_input_ = false;
  int epoll_fd_ = -1;
  int timer_fd_ = -1;
  int wake_fd_ = -1;
  int press_fd_ = -1;  // eventfd: PressKey's count
};

}  // namespace dawn
