/*
 * Switches a terminal's input to unbuffered, unechoed reading and back; until one Save has
 * succeeded, the other two calls change nothing.
 */
#include "host/tty_modes.h"

#include <unistd.h>

namespace dawn {

bool TtyModes::Save() {
  termios now{};
  if (isatty(input_fd_) == 1 && tcgetattr(input_fd_, &now) == 0) {
    found_ = now;
    saved_ = true;
  }
  return saved_;
}

void TtyModes::EnterShowModes() const {
  if (!saved_) return;
  termios modes = found_;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // A read returns once one byte is there, with no timer.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(input_fd_, TCSANOW, &modes);
}

void TtyModes::Restore() const {
  if (saved_) tcsetattr(input_fd_, TCSANOW, &found_);
}

}  // namespace dawn
