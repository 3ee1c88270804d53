#include "host/key_watch.h"

#include <termios.h>

#include <utility>

namespace dawn {

KeyWatch::KeyWatch(int input_fd, std::function<void()> on_key) : keyboard_(input_fd) {
  // One wait: it ends on a key, on the destructor's wake, or, where the
  // keyboard cannot be watched, at once.
  thread_ = std::thread([this, on_key = std::move(on_key)] {
    if (keyboard_.WaitForKeyUntil(std::nullopt)) on_key();
  });
}

KeyWatch::~KeyWatch() {
  keyboard_.Wake();
  if (thread_.joinable()) thread_.join();
}

void KeyWatch::DiscardTypedInput(int input_fd) { tcflush(input_fd, TCIFLUSH); }

}  // namespace dawn
