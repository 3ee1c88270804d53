/*
 * Copies a terminal screen's size, cells and cursor into a plain value, leaving the arrival times
 * and byte count at their defaults.
 */
#include "testing/screen_snapshot.h"

namespace dawn::testing {

ScreenSnapshot TakeSnapshot(const VtermScreen& screen) {
  ScreenSnapshot snapshot;
  snapshot.rows = screen.rows();
  snapshot.columns = screen.columns();
  snapshot.cells.reserve(static_cast<std::size_t>(snapshot.rows * snapshot.columns));
  // Positions start at 1 and go row by row, the order ScreenSnapshot::At indexes by.
  for (int row = 1; row <= snapshot.rows; ++row) {
    for (int column = 1; column <= snapshot.columns; ++column) {
      snapshot.cells.push_back(screen.At(row, column));
    }
  }
  snapshot.cursor_row = screen.cursor_row();
  snapshot.cursor_column = screen.cursor_column();
  snapshot.cursor_visible = screen.cursor_visible();
  return snapshot;
}

}  // namespace dawn::testing
