#pragma once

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

}  // namespace dawn
