/*
 * Builds a full-screen picture of 24 rows by 80 cells from blocks of text and gives it out as a
 * Scene. The picture, colour and town blocks go into one sheet, which the compiler builds once as
 * a check and which then serves the whole program. The scene's runs are cut from that sheet.
 * Sunrise frames copy from its rows 1-6, 12, 23 and 24, so an edit to one of those rows here
 * changes them too.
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
    "02|║                               Dawn Over Ridgeway                             ║|",
    "03|║                                                               ☼              ║|",
    "04|║                                                                              ║|",
    "05|║                                                                              ║|",
    "06|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "07|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "08|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "09|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▄▄▄▄▄▄▄░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "10|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▄███████████▄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "11|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█████████████████▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "12|║ ────────────────────┬─────────────────────────────────────────────────────── ║|",
    "23|║ ──────────────────────────────────────────────────────────────────────────── ║|",
    "24|╚══════════════════════════════════════════════════════════════════════════════╝|",
};

// Must list the rows of kPicture in the same order. A digit sets the foreground only, 0-15. Equal
// colours merge across row ends: the last two cells of row 23 and the 80 of row 24, all b, make
// one run of 82 cells.
constexpr std::string_view kColours[] = {
    "01|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
    "02|bbbbbbbbbbbbbbeeeeeeeeeeebbb8888eeeeeeeeeeeeeeeeeebbbbbbbbbfbbbbbbbbbbbbbbbbbbbb|",
    "03|b11111111111111111111111111111111111111111111111111111111ffffff1711111111111111b|",
    "04|b11111111111111111111111111111111111111111111111111111111111ff111f1111111111111b|",
    "05|b11111111111111111111111111111111111111111111111111111111111111111ff11111111111b|",
    "06|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "07|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "08|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "09|b888888888888888888888888888888888888eeeeeee88888888888888888888888888888888888b|",
    "10|b888888888888888888888888888888888eeeeeeeeeeeee88888888888888888888888888888888b|",
    "11|b8888888888888888888888888888888eeeeeeeeeeeeeeeee888888888888888888888888888888b|",
    "12|bb8888888888888888888888888888888888888888888888888888888888888888888888888888bb|",
    "23|bb8888888888888888888888888888888888888888888888888888888888888888888888888888bb|",
    "24|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
};

// Rows 13-22: the town's colours.
constexpr std::string_view kTownColours[] = {
    "13|bbbbbbbbbbbbbbbbbbbbb888bbb888888888888888888888888888888888888888888888888888bb|",
    "14|bbbbbbbbbbbbbbbbbbbb88b88bbbbbbb888888888888888888888888888888888888888888bbbbbb|",
    "15|bbb8888888888bbbbbb88b8b88bbbbbe888888888888888888888888888888888bbbbbbbbbbbbbbb|",
    "16|bb888888888888bbbbb8bbbbb8bbbbeeeeeeeeeeeee88888888888888bbbb888888888888888bbbb|",
    "17|bb8b8b8b8b8b88bbbbb8b8b8b8bbbeeeeeeeeeeeeeeeeeeeeeeeebbbbbbb888b8b8b8b8b8b888bbb|",
    "18|bb8bbbbbbbbbb8bbbbb8bbbbb8bbbeeeeeeeeeeeee8888888888888888b88bbbbbbbbbbbbbbb88bb|",
    "19|bb8b8b8b8b8b88bbbbb8b8b8b8bbbeeeeeeeeeeeeeeeeeeeeeeebbbbbb888b8b8b8b8b8b8b8b888b|",
    "20|bb8bbbbbbbbbb88bbbb8bbbbb8bbb88bbbb88888888888888888bbbbb88bbbbbbbbbbbbbbbbbbb8b|",
    "21|bb8b8b8b8b8b8b8bbbb8b8b8b8bb8888bbb8b8b8b8b8b8b8b8b8bbbbb88b8b8b8b8b8b8b8b8b8b8b|",
    "22|b88b8b8b8b8b8b888888b8b8b8888b888888b8b8b8b8b888b8b88888888b8b8b8b8b8b8b8b8b8b8b|",
};
// clang-format on

constexpr SceneSheet OwnCells() {
  // The first pair of blocks gives 14 rows and the town pair 10, which fills the span. Rows has to
  // come before Blinking, which accepts only rows already read from the sheet's own blocks. Cells
  // 29-32 of row 2 hold the digit 8 and end as 8 + 16 = 24, a value no single hex digit can
  // express.
  return SceneSheet({1, 24})
      .Rows(kPicture, kColours)
      .Rows(kTownPictureEarly, kTownColours)
      .Blinking(2, 29, 32);
}
// Building the sheet is the real test: a bad line calls a function that is not constexpr, and
// compilation stops. A forgotten row passes here and is found only in SceneFromSheet.
static_assert(BuiltWithoutFault(OwnCells()));

}  // namespace

const SceneSheet& OpeningSceneSheet() {
  static const SceneSheet sheet = OwnCells();
  return sheet;
}

// No start position: the show draws it right after ClearScreen has put the
// cursor at row 1, column 1.
const Scene& OpeningScene() {
  return SceneOfSheet<&OpeningSceneSheet>("OpeningScene", std::nullopt);
}

}  // namespace dawn
