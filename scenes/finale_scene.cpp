/*
 * Builds the finale's full-screen sheet and pairs it with its pause points to make a scene. This
 * scene's own rows, 1-12 and 23-24, are combined with a town picture shared through a header,
 * which is coloured here for rows 13-22. The same constexpr function serves twice: once in a
 * compile-time check, and once to fill the single sheet that the scene reads through
 * FinaleSceneSheet.
 */
#include <optional>
#include <string_view>

#include "scenes/show_scene_sheets.h"
#include "scenes/show_scenes.h"
#include "scenes/town_rows.h"

namespace dawn {
namespace {

// clang-format off
constexpr std::string_view kPicture[] = {
    "01|╔══════════════════════════════════════════════════════════════════════════════╗|",
    "02|║                      D a w n    O v e r   R I D G E W A Y                    ║|",
    "03|║                                                               ☼              ║|",
    "04|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "05|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "06|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▄▄▄▄▄▄▄▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "07|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▄███████████▄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "08|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█████████████████▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "09|║░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▄███████████████████▄░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒║|",
    "10|║▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▐█████████████████████▌▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓║|",
    "11|║▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒███████████████████████▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒▓▒║|",
    "12|║ ──────────────────── ─────────────────────────────────────────────────────── ║|",
    "23|║ ──────────────────────────────────────────────────────────────────────────── ║|",
    "24|╚══════════════════════════════════════════════════════════════════════════════╝|",
};

// Each row pairs with the kPicture row of the same number, one character to a screen cell. These
// strings are plain ASCII, so the place after the bar is the column, while the picture's box and
// block glyphs take several bytes each in UTF-8 and byte offsets there do not match. In row 03 the
// lone 8 is the 65th character, the cell of the ☼.
constexpr std::string_view kColours[] = {
    "01|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
    "02|b111111111111111111111eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeef1111111111111111111b|",
    "03|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb8bbbbbbbbbbbbbbb|",
    "04|b111111111111111111111111111111111111111111111111111111111111111111111111111111b|",
    "05|b999999999999999999999999999999999999999999999999999999999999999999999999999999b|",
    "06|b111111111111111111111111111111111111eeeeeee11111111111111111111111111111111111b|",
    "07|b999999999999999999999999999999999eeeeeeeeeeeee99999999999999999999999999999999b|",
    "08|b9999999999999999999999999999999eeeeeeeeeeeeeeeee999999999999999999999999999999b|",
    "09|beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb|",
    "10|beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb|",
    "11|beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb|",
    "12|bb88888888888888888888b8888888888888888888888888888888888888888888888888888888bb|",
    "23|bb8888888888888888888888888888888888888888888888888888888888888888888888888888bb|",
    "24|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
};

// Rows 13-22: the town's colours.
constexpr std::string_view kTownColours[] = {
    "13|bbbbbbbbbbbbbbbbbbbbbbbbbbb888888888888888888888888888888888888888888888888888bb|",
    "14|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb888888888888888888888888888888888888888888bbbbbb|",
    "15|bbbbbbbbbbbbbbbbbbbbbbebbbbbbbbe888888888888888888888888888888888bbbbbbbbbbbbbbb|",
    "16|bbbb88888888bbbbbbbbbbbbbbbbbbeeeeeeeeeeeee88888888888888bbbbbbbbbbbbbbbbbbbbbbb|",
    "17|bbbbebeb8beb8bbbbbbbbeb8bbbbbeeeeeeeeeeeeeeeeeeeeeeeebbbbbbbbbeb8beb8b8bebebbbbb|",
    "18|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbeeeeeeeeeeeee8888888888888888bbbbbbbbbbbbbbbbbbbbbb|",
    "19|bbbb8beb8beb8bbbbbbbb8bebbbbbeeeeeeeeeeeeeeeeeeeeeeebbbbbbbb8bebeb8bebeb8b8bebbb|",
    "20|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
    "21|bbbbeb8beb8bebbbbbbbbeb8bbbbbbbbbbbbb8b8b8b8b8bbb8bbbbbbbbeb8beb8beb8beb8beb8beb|",
    "22|bbbb8beb8beb8bbbbbbbb8bebbbbbbebbbbbbeb8beb8bebbbebbbbbbbb8beb8beb8beb8beb8bebeb|",
};
// clang-format on

// The five one-second pauses come after these cells; each ends a run.
constexpr CursorPosition kPauseAfter[] = {{2, 59}, {7, 79}, {12, 22}, {17, 8}, {17, 75}};

// The 14 rows of kPicture and the 10 town rows together fill rows 1 to 24 once each. The blinking
// cell is given by number, row 3 and column 65, so moving the ☼ in the picture means changing it
// here and in kColours too.
constexpr SceneSheet OwnCells() {
  return SceneSheet({1, 24})
      .Rows(kPicture, kColours)
      .Rows(kTownPictureLate, kTownColours)
      .Blinking(3, 65, 65);
}
// Forces the whole sheet to be built by the compiler, so an edit to a row that fails this check
// stops the build instead of showing up during the show.
static_assert(BuiltWithoutFault(OwnCells()));

}  // namespace

const SceneSheet& FinaleSceneSheet() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const SceneSheet sheet = OwnCells();
  return sheet;
}

// The pause cells follow the picture by position, in rising row and column order: {2, 59} is the
// last letter of the title and {12, 22} the last dash before the gap in that line. Shifting either
// drawing means moving its pause as well.
const Scene& FinaleScene() {
  return SceneOfSheet<&FinaleSceneSheet>("FinaleScene", CursorPosition{1, 1}, kPauseAfter);
}

}  // namespace dawn
