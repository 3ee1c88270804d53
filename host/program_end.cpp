/*
 * Flushes both streams by hand, because _exit leaves stdio's buffers unwritten.
 */
#include "host/program_end.h"

#include <unistd.h>

#include <cstdio>

namespace dawn {

void QuickExit(int exit_code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code);
}

}  // namespace dawn
