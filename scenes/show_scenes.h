#pragma once

#include "scenes/scene.h"
#include "scenes/scene_sheet.h"

namespace dawn {

// The ten pictures of the show, in show order. Each is built once, on first
// use, from its sheet.
const Scene& OpeningScene();
const Scene& SunriseFrame1();
const Scene& SunriseFrame2();
const Scene& SunriseFrame3();
const Scene& SunriseFrame4();
const Scene& SunriseFrame5();
const Scene& SunriseFrame6();
const Scene& SunriseFrame7();
const Scene& SunriseFrame8();
const Scene& FinaleScene();

// The cells each scene paints, as its picture and colour rows give them.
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
