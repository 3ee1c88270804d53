#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "scenes/scene.h"
#include "scenes/scene_sheet.h"

namespace dawn {

// The ten pictures of the show, by name. Each is built once, on first use,
// from its sheet.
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

// A picture of the show with the sheet it is built from: the cells it
// paints, as its picture and colour rows give them.
struct ShowScene {
  std::string_view name;
  const Scene& (*scene)() = nullptr;
  const SceneSheet& (*sheet)() = nullptr;
};

inline constexpr std::size_t kShowSceneCount = 10;

// All of them, in show order.
extern const std::array<ShowScene, kShowSceneCount> kShowScenes;

}  // namespace dawn
