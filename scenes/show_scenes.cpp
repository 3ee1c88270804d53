/*
 * Lists the show's pictures in one constant table, pairing a name with the functions that give its
 * scene and sheet.
 */
#include "scenes/show_scenes.h"

#include "scenes/show_scene_sheets.h"

namespace dawn {

// The entries are only names and addresses, so constinit holds and filling the table builds no
// picture.
constinit const std::array<ShowScene, kShowSceneCount> kShowScenes = {{
    {"OpeningScene", &OpeningScene, &OpeningSceneSheet},
    {"SunriseFrame1", &SunriseFrame1, &SunriseFrame1Sheet},
    {"SunriseFrame2", &SunriseFrame2, &SunriseFrame2Sheet},
    {"SunriseFrame3", &SunriseFrame3, &SunriseFrame3Sheet},
    {"SunriseFrame4", &SunriseFrame4, &SunriseFrame4Sheet},
    {"SunriseFrame5", &SunriseFrame5, &SunriseFrame5Sheet},
    {"SunriseFrame6", &SunriseFrame6, &SunriseFrame6Sheet},
    {"SunriseFrame7", &SunriseFrame7, &SunriseFrame7Sheet},
    {"SunriseFrame8", &SunriseFrame8, &SunriseFrame8Sheet},
    {"FinaleScene", &FinaleScene, &FinaleSceneSheet},
}};

}  // namespace dawn
