#pragma once

#include <functional>
#include <thread>

#include "host/keyboard.h"

namespace dawn {

// --loop's end: a thread of its own that waits for the first key pressed on
// a terminal (the count of unread input bytes growing, as the pauses see
// keys; input waiting at the start is not a key) and then calls `on_key`,
// once, on that thread. Input that is not a terminal has no keys.
class KeyWatch {
 public:
  // `input_fd` is not owned.
  KeyWatch(int input_fd, std::function<void()> on_key);
  ~KeyWatch();  // stops waiting and joins
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  // Throws away what was typed and not read (the key that ended the show
  // among it), so that none of it reaches the shell.
  static void DiscardTypedInput(int input_fd);

 private:
  Keyboard keyboard_;
  std::thread thread_;
};

}  // namespace dawn
