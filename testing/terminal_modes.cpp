/*
 * Compares terminal settings and puts them into words for test messages.
 */
#include "testing/terminal_modes.h"

#include <cstdio>
#include <cstring>

namespace dawn::testing {

// Goes field by field, so padding and separately stored line speeds do not count.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string DescribeModes(const termios& modes) {
  char text[160];
  // Flags are in octal; vmin and vtime matter only in non-canonical mode.
  std::snprintf(text, sizeof text, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o vmin=%d vtime=%d",
                modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag, modes.c_cc[VMIN],
                modes.c_cc[VTIME]);
  return text;
}

}  // namespace dawn::testing
