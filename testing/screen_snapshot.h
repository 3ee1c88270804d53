#pragma once

#include <cstddef>
#include <vector>

#include "testing/child_process.h"
#include "testing/vterm_screen.h"

namespace dawn::testing {

// The screen as libvterm showed it at one moment.
struct ScreenSnapshot {
  SteadyTime first_byte{};       // the first byte read since the previous snapshot
  SteadyTime last_byte{};        // the last byte that went into this one
  std::size_t bytes_before = 0;  // output bytes read before this snapshot's first byte
  int rows = 0;
  int columns = 0;
  std::vector<VtCell> cells;  // row-major
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;

  const VtCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
  }
};

ScreenSnapshot TakeSnapshot(const VtermScreen& screen);

}  // namespace dawn::testing
