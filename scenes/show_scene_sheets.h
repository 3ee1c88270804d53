#pragma once

#include <optional>
#include <span>

#include "scenes/scene.h"
#include "scenes/scene_sheet.h"

namespace dawn {

// The sheets of the show's scenes, for the scene files, which take rows
// from one another, and for the table of scenes; everyone else finds them
// there (kShowScenes).
const SceneSheet& OpeningSceneSheet();
const SceneSheet& SunriseFrame1Sheet();
const SceneSheet& SunriseFrame2Sheet();
const SceneSheet& SunriseFrame3Sheet();
const SceneSheet& SunriseFrame4Sheet();
const SceneSheet& SunriseFrame5Sheet();
const SceneSheet& SunriseFrame6Sheet();
const SceneSheet& SunriseFrame7Sheet();
const SceneSheet& SunriseFrame8Sheet();
const SceneSheet& FinaleSceneSheet();

// The scene of the sheet `kSheet` gives, built on first use, once
// (SceneFromSheet).
template <const SceneSheet& (*kSheet)()>
const Scene& SceneOfSheet(const char* name, std::optional<CursorPosition> start,
                          std::span<const CursorPosition> pause_after = {}) {
  static const Scene scene = SceneFromSheet(name, kSheet(), start, pause_after);
  return scene;
}

}  // namespace dawn
