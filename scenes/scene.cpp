/*
 * Checks and plays a scripted text picture. The constructor goes through the items once and throws
 * at the first broken rule, so DrawScene relies on a checked scene and tests nothing again.
 * DrawScene walks the same items in order, prints the runs and hands each pause to its callback;
 * it keeps no position of its own, but reads the cursor back from the screen before each piece.
 */
#include "scenes/scene.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace dawn {
namespace {

// Bytes that PrintText acts on instead of showing: beep, tab, line feed,
// home, form feed, carriage return and the four cursor moves. One of them in
// a run would break the one-byte-one-cell rule of the scenes.
bool ActedOnByPrintText(unsigned char byte) {
  // The ranges leave out 0x0E to 0x1B, so the sky light's byte 0x0F passes as a glyph.
  return byte == 0x07 || (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F);
}

void Require(bool holds, const std::string& scene, std::string_view rule) {
  if (!holds) throw SceneDataError("scene " + scene + ": " + std::string(rule));
}

}  // namespace

Scene::Scene(std::string name, RowSpan rows, std::optional<CursorPosition> start,
             std::vector<SceneItem> items)
    : name_(std::move(name)), rows_(rows), start_(start), items_(std::move(items)) {
  // The checks use name_, because the parameter name has already been moved from.
  Require(rows_.first >= 1 && rows_.first <= rows_.last && rows_.last <= TextScreen::kWindowRows,
          name_, "span must lie within rows 1-24");
  Require(!start_ || (start_->row == rows_.first && start_->column == 1), name_,
          "start position must be column 1 of the span's first row");
  // The empty test must come first: front() here and back() below are undefined on an empty
  // vector.
  Require(!items_.empty() && std::holds_alternative<ColorRun>(items_.front()), name_,
          "first item must be a run");
  Require(std::holds_alternative<ColorRun>(items_.back()), name_, "last item must be a run");

  std::size_t cells = 0;
  // A pause does not reset this pointer, so the runs on both sides of a pause must differ in
  // colour too.
  const ColorRun* previous_run = nullptr;
  bool previous_was_pause = false;
  for (const SceneItem& item : items_) {
    if (const auto* pause = std::get_if<PausePoint>(&item)) {
      Require(!previous_was_pause, name_, "two pauses in a row");
      Require(pause->seconds >= 1, name_, "a pause lasts at least one second");
      previous_was_pause = true;
      continue;
    }
    const auto& run = std::get<ColorRun>(item);
    Require(run.foreground >= 0 && run.foreground <= 31, name_, "foreground out of 0-31");
    Require(run.background >= 0 && run.background <= 7, name_, "background out of 0-7");
    Require(!run.text.empty(), name_, "empty run");
    Require(
        std::none_of(run.text.begin(), run.text.end(),
                     [](char ch) { return ActedOnByPrintText(static_cast<unsigned char>(ch)); }),
        name_, "run holds a byte that the screen does not show as a glyph");
    Require(!previous_run || previous_run->foreground != run.foreground ||
                previous_run->background != run.background,
            name_, "two runs in a row have the same colours");
    cells += run.text.size();
    previous_run = &run;
    previous_was_pause = false;
  }
  // A span of rows 13-24 needs 12 * 80 = 960 cells; one more or one less throws.
  Require(cells == static_cast<std::size_t>(rows_.count()) * TextScreen::kColumns, name_,
          "runs must fill the span's rows exactly");
}

std::size_t Scene::run_count() const {
  return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [](const auto& item) {
    return std::holds_alternative<ColorRun>(item);
  }));
}

// Holds only while SceneItem has exactly two alternatives.
std::size_t Scene::pause_count() const { return items_.size() - run_count(); }

void DrawScene(const Scene& scene, TextScreen& screen, const ScenePause& pause_for) {
  if (const auto& start = scene.start()) screen.Locate(start->row, start->column);
  for (const SceneItem& item : scene.items()) {
    if (const auto* pause = std::get_if<PausePoint>(&item)) {
      pause_for(pause->seconds);
      continue;
    }
    const auto& run = std::get<ColorRun>(item);
    screen.SetColor(run.foreground, run.background);
    std::string_view rest = run.text;
    // A 100-cell run that starts at column 71 goes out as 10, 80 and 10 cells. The room is at
    // least 1, so each pass shortens rest and the loop ends.
    while (!rest.empty()) {
      // A filled row (column 81) continues at column 1 of the next one.
      const int column = screen.cursor_column() > TextScreen::kColumns ? 1 : screen.cursor_column();
      const std::size_t room = static_cast<std::size_t>(TextScreen::kColumns + 1 - column);
      const std::size_t piece = std::min(rest.size(), room);
      screen.PrintText(rest.substr(0, piece));
      rest.remove_prefix(piece);
    }
  }
}

}  // namespace dawn
