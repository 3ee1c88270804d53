#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "screen/text_screen.h"

namespace dawn {

// Scene data that break the rules every scene keeps. The data are constants,
// so this is a programming error, raised where the data are built.
class SceneDataError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Cells printed in one colour: foreground 0-31 (16-31 blinking, colour less
// 16), background 0-7, one code page 437 byte per cell.
struct ColorRun {
  int foreground = 7;
  int background = 0;
  std::string text;
  friend bool operator==(const ColorRun&, const ColorRun&) = default;
};

struct PausePoint {
  std::int32_t seconds = 1;
  friend bool operator==(const PausePoint&, const PausePoint&) = default;
};

using SceneItem = std::variant<ColorRun, PausePoint>;

// The screen rows a scene paints, inclusive.
struct RowSpan {
  int first = 1;
  int last = TextScreen::kWindowRows;
  int count() const { return last - first + 1; }
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// A script of coloured runs and pauses that paints whole 80-cell rows, row
// after row. A scene without a start position prints from wherever the cursor
// stands, which must then be column 1 of the span's first row.
class Scene {
 public:
  // Throws SceneDataError unless: the span lies within rows 1-24; a start
  // position is column 1 of the span's first row; the first and last items
  // are runs; no two pauses follow each other; two runs in a row differ in
  // colour; every run is 1+ cells of glyphs (no byte that the screen acts on
  // instead of showing) in colours 0-31 on 0-7; the runs fill the span exactly.
  Scene(std::string name, RowSpan rows, std::optional<CursorPosition> start,
        std::vector<SceneItem> items);

  const std::string& name() const { return name_; }
  RowSpan rows() const { return rows_; }
  const std::optional<CursorPosition>& start() const { return start_; }
  std::span<const SceneItem> items() const { return items_; }
  std::size_t run_count() const;
  std::size_t pause_count() const;

 private:
  std::string name_;
  RowSpan rows_;
  std::optional<CursorPosition> start_;
  std::vector<SceneItem> items_;
};

// What a scene asks of the music services: the pause at a PausePoint.
using ScenePause = std::function<void(std::int32_t seconds)>;

// Paints the scene: the start Locate if it has one, then every run with
// SetColor and PrintText, cut at row ends so that no piece is moved to the
// next row whole, and the pause at every PausePoint.
void DrawScene(const Scene& scene, TextScreen& screen, const ScenePause& pause);

}  // namespace dawn
