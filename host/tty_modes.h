#pragma once

#include <termios.h>

namespace dawn {

// The tty modes of the terminal's input side: the ones found there, and the
// show's (no echo, non-canonical, signals kept). Every change is TCSANOW:
// typed keys stay queued and nothing waits for output to drain. Does nothing
// where the input is not a terminal.
class TtyModes {
 public:
  explicit TtyModes(int input_fd) : input_fd_(input_fd) {}

  // Notes the modes as they are now (again after a stop: the user may have
  // changed them meanwhile); keeps the last ones where they cannot be read.
  // False when none were ever read: the input is not a terminal.
  bool Save();
  void EnterShowModes() const;
  // Puts back exactly what Save found.
  void Restore() const;

  bool saved() const { return saved_; }
  const termios& found() const { return found_; }

 private:
  const int input_fd_;
  bool saved_ = false;
  termios found_{};
};

}  // namespace dawn
