/*
 * Builds eight successive pictures of a sunrise over a town. A frame's OwnCells reads the rows
 * written out for it, its sheet function copies the remaining rows from other sheets, and
 * SceneOfSheet cuts the result into runs. Frames 1 and 2 cover rows 1-24, frames 3 to 7 rows 1-12
 * and frame 8 rows 13-24, so, drawn in order, a frame leaves the other half of the screen as it
 * was. Rows are borrowed only from the opening scene or a lower-numbered frame; a cycle would
 * re-enter a static that is still being initialised.
 */
#include <optional>
#include <string_view>

#include "scenes/show_scene_sheets.h"
#include "scenes/show_scenes.h"
#include "scenes/town_rows.h"

namespace dawn {
namespace {

// clang-format off
namespace frame1 {

// The disk's top edge is in row 7, two rows higher than in the opening scene, so rows 7-11 are
// written anew. The 80 cells are counted in characters, not bytes: row 09 consists of three-byte
// UTF-8 characters and takes 240 bytes for its 80 cells.
constexpr std::string_view kPicture[] = {
    "07|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░░░▄▄▄▄▄▄▄░░░░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "08|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▄███████████▄▒▒▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "09|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░█████████████████░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "10|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒███████████████████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "11|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█████████████████████▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
};

// Paired with kPicture by position in the list, not by looking up the row number. If a line is
// moved in one block only, the two numbers differ and ReadSceneLines reports BlocksListOtherRows.
constexpr std::string_view kColours[] = {
    "07|b888888888888888888888888888888888888eeeeeee88888888888888888888888888888888888b|",
    "08|b888888888888888888888888888888888eeeeeeeeeeeee88888888888888888888888888888888b|",
    "09|b8888888888888888888888888888888eeeeeeeeeeeeeeeee888888888888888888888888888888b|",
    "10|b888888888888888888888888888888eeeeeeeeeeeeeeeeeee88888888888888888888888888888b|",
    "11|b88888888888888888888888888888eeeeeeeeeeeeeeeeeeeee8888888888888888888888888888b|",
};

// Rows 13-22: the town's colours.
constexpr std::string_view kTownColours[] = {
    "13|bbbbbbbbbbbbbbbbbbbbb88bbbb888888888888888888888888888888888888888888888888888bb|",
    "14|bbbbbbbbbbbbbbbbbbbb88bbbbbbbbbb888888888888888888888888888888888888888888bbbbbb|",
    "15|bbb888888888bbbbbbb88b8bbbbbbbbe888888888888888888888888888888888bbbbbbbbbbbbbbb|",
    "16|bb8888888888bbbbbbb8bbbbbbbbbbeeeeeeeeeeeee88888888888888bbbbb88888888888888bbbb|",
    "17|bb8b8b8b8b8b8bbbbbb8b8b8bbbbbeeeeeeeeeeeeeeeeeeeeeeeebbbbbbbbb8b8b8b8b8b8b888bbb|",
    "18|bb8bbbbbbbbbbbbbbbb8bbbbbbbbbeeeeeeeeeeeee8888888888888888bbbbbbbbbbbbbbbbbb88bb|",
    "19|bb8b8b8b8b8b8bbbbbb8b8b8bbbbbeeeeeeeeeeeeeeeeeeeeeeebbbbbbbb8b8b8b8b8b8b8b8b888b|",
    "20|bb8bbbbbbbbbbbbbbbb8bbbbbbbbb8bbbbb8888888888888888bbbbbbbbbbbbbbbbbbbbbbbbbbb8b|",
    "21|bb8b8b8b8b8b8bbbbbb8b8b8bbbb88bbbbb8b8b8b8b8b8b8b8bbbbbbbb8b8b8b8b8b8b8b8b8b8b8b|",
    "22|b88b8b8b8b8b8bb88888b8b8bb888b8b8888b8b8b8b8b888b8bb88888b8b8b8b8b8b8b8b8b8b8b8b|",
};

}  // namespace frame1

namespace frame2 {

// Row 12 is written out because it has a space where the opening scene has ┬. Later frames take
// their row 12 from this sheet, so an edit to it reaches frames 3 to 7.
constexpr std::string_view kPicture[] = {
    "06|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▄▄▄▄▄▄▄░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "07|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▄███████████▄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "08|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█████████████████▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "09|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▄███████████████████▄░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "10|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▐█████████████████████▌▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "11|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓███████████████████████▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "12|║ ──────────────────── ─────────────────────────────────────────────────────── ║|",
};

// The single b inside row 12 belongs to the space that replaces ┬. It splits the line of 8 cells
// into two runs.
constexpr std::string_view kColours[] = {
    "06|b888888888888888888888888888888888888eeeeeee88888888888888888888888888888888888b|",
    "07|b888888888888888888888888888888888eeeeeeeeeeeee88888888888888888888888888888888b|",
    "08|b8888888888888888888888888888888eeeeeeeeeeeeeeeee888888888888888888888888888888b|",
    "09|b88888888888888888888888888888eeeeeeeeeeeeeeeeeeeee8888888888888888888888888888b|",
    "10|b8888888888888888888888888888eeeeeeeeeeeeeeeeeeeeeee888888888888888888888888888b|",
    "11|b8888888888888888888888888888eeeeeeeeeeeeeeeeeeeeeee888888888888888888888888888b|",
    "12|bb88888888888888888888b8888888888888888888888888888888888888888888888888888888bb|",
};

// Rows 13-22: the town's colours.
constexpr std::string_view kTownColours[] = {
    "13|bbbbbbbbbbbbbbbbbbbbbbbbbbb888888888888888888888888888888888888888888888888888bb|",
    "14|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb888888888888888888888888888888888888888888bbbbbb|",
    "15|bbbbbbbbbbbbbbbbbbbbbb8bbbbbbbbe888888888888888888888888888888888bbbbbbbbbbbbbbb|",
    "16|bbbb88888888bbbbbbbbbbbbbbbbbbeeeeeeeeeeeee88888888888888bbbbbbbbbbbbbbbbbbbbbbb|",
    "17|bbbb8b8b8b8b8bbbbbbbb8b8bbbbbeeeeeeeeeeeeeeeeeeeeeeeebbbbbbbbb8b8b8b8b8b8b8bbbbb|",
    "18|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbeeeeeeeeeeeee8888888888888888bbbbbbbbbbbbbbbbbbbbbb|",
    "19|bbbb8b8b8b8b8bbbbbbbb8b8bbbbbeeeeeeeeeeeeeeeeeeeeeeebbbbbbbb8b8b8b8b8b8b8b8b8bbb|",
    "20|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
    "21|bbbb8b8b8b8b8bbbbbbbb8b8bbbbbbbbbbbbb8b8b8b8b8bbb8bbbbbbbb8b8b8b8b8b8b8b8b8b8b8b|",
    "22|bbbb8b8b8b8b8bbbbbbbb8b8bbbbbb8bbbbbb8b8b8b8b8bbb8bbbbbbbb8b8b8b8b8b8b8b8b8b8b8b|",
};

}  // namespace frame2

namespace frame3 {

// Rows 9-11 show the same glyphs as in frame2 but are repeated, because the shades beside the disk
// change from colour 8 to 7 and RowsAsIn copies glyph and colour together. Rows 7 and 8 are left
// out since they are borrowed.
constexpr std::string_view kPicture[] = {
    "03|║                                                               ☼              ║|",
    "04|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "05|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "06|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒░░░▄▄▄▄▄▄▄░░▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "09|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▄███████████████████▄░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "10|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▐█████████████████████▌▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "11|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓███████████████████████▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
};

// In row 3 only column 65, the ☼, is 7. The 15 b cells after it join the b that opens row 4,
// giving one run of 16 cells.
constexpr std::string_view kColours[] = {
    "03|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb7bbbbbbbbbbbbbbb|",
    "04|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "05|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "06|b888888888888888888888888888888888888eeeeeee88888888888888888888888888888888888b|",
    "09|b77777777777777777777777777777eeeeeeeeeeeeeeeeeeeee7777777777777777777777777777b|",
    "10|b7777777777777777777777777777eeeeeeeeeeeeeeeeeeeeeee777777777777777777777777777b|",
    "11|b7777777777777777777777777777eeeeeeeeeeeeeeeeeeeeeee777777777777777777777777777b|",
};

}  // namespace frame3

namespace frame4 {

// Row 2 repeats the opening scene's glyphs because one of its colours differs. Frames 6 and 7
// borrow this row.
constexpr std::string_view kPicture[] = {
    "02|║                               Dawn Over Ridgeway                             ║|",
    "03|║                                                               ☼              ║|",
    "04|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "05|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "06|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▄▄▄▄▄▄▄░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "07|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▄███████████▄░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "08|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒█████████████████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "09|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▄███████████████████▄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "10|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▐█████████████████████▌▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
};

// Row 2 has b where the opening scene has its one f. That cell is a space, so the difference is
// not visible on background 0, but it changes where the runs are cut.
constexpr std::string_view kColours[] = {
    "02|bbbbbbbbbbbbbbeeeeeeeeeeebbb8888eeeeeeeeeeeeeeeeeebbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
    "03|b888888888888888888888888888888777777777777777777777788888888888888888888888888b|",
    "04|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "05|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "06|b777777777777777777777777777777777777eeeeeee77777777777777777777777777777777777b|",
    "07|b777777777777777777777777777777777eeeeeeeeeeeee77777777777777777777777777777777b|",
    "08|b7777777777777777777777777777777eeeeeeeeeeeeeeeee777777777777777777777777777777b|",
    "09|b77777777777777777777777777777eeeeeeeeeeeeeeeeeeeee7777777777777777777777777777b|",
    "10|b7777777777777777777777777777eeeeeeeeeeeeeeeeeeeeeee777777777777777777777777777b|",
};

}  // namespace frame4

namespace frame5 {

// Rows 4-6 are missing on purpose: they are borrowed, and listing one here as well would be a
// RowGivenTwice fault.
constexpr std::string_view kPicture[] = {
    "03|║                                                               ☼              ║|",
    "07|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▄███████████▄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "08|║▓▓▓▓▓▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░█████████████████▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "09|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▄███████████████████▄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "10|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▓▓▓▓▓▓▓▓▓▓▐█████████████████████▌▓▓▓▓▓▓▓▓▓▓▓▓▓▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "11|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░███████████████████████░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
};

// ReadSceneLines puts every cell on background 0, where the cells with digit 0 would be black on
// black. OwnCells therefore sets background 7 beneath them, and its column ranges have to follow
// these digits: if the 0 stretch in a row grows or shrinks, the matching range must change as
// well.
constexpr std::string_view kColours[] = {
    "03|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "07|b777777777777777777777777777777777eeeeeeeeeeeee77777777777777777777777777777777b|",
    "08|b0000000000088888888888888888888eeeeeeeeeeeeeeeee777777777777777777777000000000b|",
    "09|b00000000000000000000000000000eeeeeeeeeeeeeeeeeeeee0000000000000000000000000000b|",
    "10|b0000000000000000000000000000eeeeeeeeeeeeeeeeeeeeeee000000000000000000000000000b|",
    "11|b0000000000000000000000000000eeeeeeeeeeeeeeeeeeeeeee000000000000000000000000000b|",
};

}  // namespace frame5

namespace frame6 {

// Row 3 no longer has the ☼; ▒ fills columns 2-79. Frame 7 copies rows 3-7 from this frame, so an
// edit to them changes both pictures.
constexpr std::string_view kPicture[] = {
    "03|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "04|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "05|║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║|",
    "06|║▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▄▄▄▄▄▄▄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒║|",
    "07|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▄███████████▄▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
    "09|║▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▄███████████████████▄▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓║|",
};

constexpr std::string_view kColours[] = {
    "03|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "04|b888888888888888888888888888888888888888888888888888888888888888888888888888888b|",
    "05|b777777777777777777777777777777777777777777777777777777777777777777777777777777b|",
    "06|b777777777777777777777777777777777777eeeeeee77777777777777777777777777777777777b|",
    "07|b777777777777777777777777777777777eeeeeeeeeeeee77777777777777777777777777777777b|",
    "09|b77777777777777777777777777777eeeeeeeeeeeeeeeeeeeee7777777777777777777777777777b|",
};

}  // namespace frame6

namespace frame7 {

// Row 10 starts with ▓ while rows 9 and 11 start with ░, which makes a checkerboard on both sides
// of the disk.
constexpr std::string_view kPicture[] = {
    "09|║░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▄███████████████████▄░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓║|",
    "10|║▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓█████████████████████▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░║|",
    "11|║░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓███████████████████████▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓░▓║|",
};

// The digits follow the glyphs beside the disk, e for ░ and 7 for ▓, so neighbours there differ in
// colour. In row 9, columns 2-29 become 28 runs of one cell, while column 30, the disk in columns
// 31-51 and column 52 are all e and make one run of 23. Shifting one block by a cell against the
// other raises no fault but mixes up the colours.
constexpr std::string_view kColours[] = {
    "09|be7e7e7e7e7e7e7e7e7e7e7e7e7e7eeeeeeeeeeeeeeeeeeeeeee7e7e7e7e7e7e7e7e7e7e7e7e7e7b|",
    "10|b7e7e7e7e7e7e7e7e7e7e7e7e7e7e7eeeeeeeeeeeeeeeeeeeee7e7e7e7e7e7e7e7e7e7e7e7e7e7eb|",
    "11|be7e7e7e7e7e7e7e7e7e7e7e7e7e7eeeeeeeeeeeeeeeeeeeeeee7e7e7e7e7e7e7e7e7e7e7e7e7e7b|",
};

}  // namespace frame7

namespace frame8 {

// Holds only the town rows in which cells change; the rows between them are borrowed.
constexpr std::string_view kPicture[] = {
    "15|║  ┌────────╖      ┌┘ ▄ ╚╗             ──────────────────────────              ║|",
    "17|║ │ █ █ ▄ █ █║     │ █ █ ║                                  ╔╝█ █ █ █ ▄ █ █└┐  ║|",
    "19|║ │ █ █ █ █ █║     │ █ █ ║                                ╔╝█ █ █ ▄ █ █ █ █ █└┐║|",
    "21|║ │ █ █ ▄ █ █ ║    │ █ ▄ ║  ┌┘╚╗   │ ▄ ▄ ▄ ▄ ▄ │ ▄ ║     ║█ █ ▄ █ █ █ ▄ █ █ █ ▄║|",
    "22|║─┘ ▄ ▄ ▄ ▄ ▄ ╙────┘ ▄ ▄ ╙──┘ ▄╙───┘ ▄ ▄ ▄ ▄ ▄ ┘ ▄ ╙─────╜▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄║|",
};

// Against frame2's town colours, single cells turn from 8 to e. In row 17, for example, column 9
// is 8 there and e here, where the picture has ▄.
constexpr std::string_view kColours[] = {
    "15|bbbbbbbbbbbbbbbbbbbbbbebbbbbbbbe888888888888888888888888888888888bbbbbbbbbbbbbbb|",
    "17|bbbb8b8beb8b8bbbbbbbb8b8bbbbbeeeeeeeeeeeeeeeeeeeeeeeebbbbbbbbb8b8b8b8beb8b8bbbbb|",
    "19|bbbb8b8b8b8b8bbbbbbbb8b8bbbbbeeeeeeeeeeeeeeeeeeeeeeebbbbbbbb8b8b8beb8b8b8b8b8bbb|",
    "21|bbbb8b8beb8b8bbbbbbbb8bebbbbbbbbbbbbb8beb8b8b8bbbebbbbbbbb8b8beb8b8b8beb8b8b8beb|",
    "22|bbbbeb8b8beb8bbbbbbbbeb8bbbbbbebbbbbb8b8b8beb8bbb8bbbbbbbbeb8b8b8b8b8b8b8bebeb8b|",
};

}  // namespace frame8

// clang-format on

// Each frame's own blocks and lists; the rows it shares with earlier scenes
// are added when its sheet is built.
namespace frame1 {
// The chain yields a reference to a temporary sheet, and returning by value copies it before the
// temporary ends. Rows 1-6, 12, 23 and 24 are still missing at this point, which is no fault until
// something reads them.
constexpr SceneSheet OwnCells() {
  return SceneSheet({1, 24}).Rows(kPicture, kColours).Rows(kTownPictureEarly, kTownColours);
}
// Covers the frame's own blocks only. A wrong borrowed range is found at run time, as a
// SceneDataError from the first call of the sheet function.
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame1

namespace frame2 {
// Uses kTownPictureLate, where the opening scene and frame 1 use kTownPictureEarly. It has to list
// rows 13-22 in the order of kTownColours, or the build stops.
constexpr SceneSheet OwnCells() {
  return SceneSheet({1, 24}).Rows(kPicture, kColours).Rows(kTownPictureLate, kTownColours);
}
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame2

namespace frame3 {
// With the span ending at row 12, a line numbered 13 or higher in the blocks would be a
// RowOutsideTheSpan fault.
constexpr SceneSheet OwnCells() { return SceneSheet({1, 12}).Rows(kPicture, kColours); }
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame3

namespace frame4 {
// Row 2 is this frame's own, so the opening scene's blinking does not come with it and is set
// again here, turning 8 into 24 in columns 29-32. Calling Blinking twice on a cell is a fault, not
// a no-op.
constexpr SceneSheet OwnCells() {
  return SceneSheet({1, 12}).Rows(kPicture, kColours).Blinking(2, 29, 32);
}
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame4

namespace frame5 {
// The ranges lie on either side of the disk. In row 9 it takes columns 31-51, so background 7 goes
// to 2-30 and 52-79 and the disk stays on 0. In row 8, columns 50-70 are left out as well: their
// foreground is already 7, and 7 on 7 would turn the shading into a flat area. Background works
// only on rows that Rows has read before.
constexpr SceneSheet OwnCells() {
  return SceneSheet({1, 12})
      .Rows(kPicture, kColours)
      .Background(8, 2, 32, 7)
      .Background(8, 71, 79, 7)
      .Background(9, 2, 30, 7)
      .Background(9, 52, 79, 7)
      .Background(10, 2, 29, 7)
      .Background(10, 53, 79, 7)
      .Background(11, 2, 29, 7)
      .Background(11, 53, 79, 7);
}
// Checks that rows and columns are in range, not that the background ranges match the digits in
// kColours.
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame5

namespace frame6 {
constexpr SceneSheet OwnCells() { return SceneSheet({1, 12}).Rows(kPicture, kColours); }
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame6

namespace frame7 {
constexpr SceneSheet OwnCells() { return SceneSheet({1, 12}).Rows(kPicture, kColours); }
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame7

namespace frame8 {
// Rows are stored relative to the span, so row 13 has index 0 and row 22 index 9. The row numbers
// in the blocks remain screen rows.
constexpr SceneSheet OwnCells() { return SceneSheet({13, 24}).Rows(kPicture, kColours); }
static_assert(BuiltWithoutFault(OwnCells()));
}  // namespace frame8

}  // namespace

// The 15 own rows and the 9 borrowed ones complete the 24. Whole cells are copied, so row 2
// arrives with its blinking already set; calling Blinking on it here would fail, since a borrowed
// row does not count as the sheet's own.
const SceneSheet& SunriseFrame1Sheet() {
  static const SceneSheet sheet = frame1::OwnCells()
                                      .RowsAsIn(1, 6, OpeningSceneSheet())
                                      .RowsAsIn(12, 12, OpeningSceneSheet())
                                      .RowsAsIn(23, 24, OpeningSceneSheet());
  return sheet;
}

// Unlike the opening scene, this one names its start, so it paints over the previous picture
// wherever the cursor was left. SceneOfSheet keeps one scene per sheet function, and the arguments
// matter only in the call that builds it.
const Scene& SunriseFrame1() {
  return SceneOfSheet<&SunriseFrame1Sheet>("SunriseFrame1", CursorPosition{1, 1});
}

// Own rows 6-12 and 13-22 leave 1-5 and 23-24 to borrow. Row 6 cannot be taken along with 1-5
// because the disk's top edge has reached it.
const SceneSheet& SunriseFrame2Sheet() {
  static const SceneSheet sheet =
      frame2::OwnCells().RowsAsIn(1, 5, OpeningSceneSheet()).RowsAsIn(23, 24, OpeningSceneSheet());
  return sheet;
}

const Scene& SunriseFrame2() {
  return SceneOfSheet<&SunriseFrame2Sheet>("SunriseFrame2", CursorPosition{1, 1});
}

// Calling SunriseFrame2Sheet here builds that sheet first if nothing has used it yet, so the
// frames may be requested in any order.
const SceneSheet& SunriseFrame3Sheet() {
  static const SceneSheet sheet = frame3::OwnCells()
                                      .RowsAsIn(1, 2, OpeningSceneSheet())
                                      .RowsAsIn(7, 8, SunriseFrame2Sheet())
                                      .RowsAsIn(12, 12, SunriseFrame2Sheet());
  return sheet;
}

const Scene& SunriseFrame3() {
  return SceneOfSheet<&SunriseFrame3Sheet>("SunriseFrame3", CursorPosition{1, 1});
}

// Row 12 is taken from frame 2, where it is written out, although frame 3 holds an equal copy.
const SceneSheet& SunriseFrame4Sheet() {
  static const SceneSheet sheet = frame4::OwnCells()
                                      .RowsAsIn(1, 1, OpeningSceneSheet())
                                      .RowsAsIn(11, 11, SunriseFrame3Sheet())
                                      .RowsAsIn(12, 12, SunriseFrame2Sheet());
  return sheet;
}

const Scene& SunriseFrame4() {
  return SceneOfSheet<&SunriseFrame4Sheet>("SunriseFrame4", CursorPosition{1, 1});
}

// Row 2 comes from the opening scene and not from frame 4, which brings back the f cell. Rows 4-6
// stay as frame 4 has them.
const SceneSheet& SunriseFrame5Sheet() {
  static const SceneSheet sheet = frame5::OwnCells()
                                      .RowsAsIn(1, 2, OpeningSceneSheet())
                                      .RowsAsIn(4, 6, SunriseFrame4Sheet())
                                      .RowsAsIn(12, 12, SunriseFrame2Sheet());
  return sheet;
}

const Scene& SunriseFrame5() {
  return SceneOfSheet<&SunriseFrame5Sheet>("SunriseFrame5", CursorPosition{1, 1});
}

// Taking rows 10 and 11 from frame 3 ends frame 5's background 7 there: the shades are again 7 on
// 0.
const SceneSheet& SunriseFrame6Sheet() {
  static const SceneSheet sheet = frame6::OwnCells()
                                      .RowsAsIn(1, 1, OpeningSceneSheet())
                                      .RowsAsIn(2, 2, SunriseFrame4Sheet())
                                      .RowsAsIn(8, 8, SunriseFrame4Sheet())
                                      .RowsAsIn(10, 11, SunriseFrame3Sheet())
                                      .RowsAsIn(12, 12, SunriseFrame2Sheet());
  return sheet;
}

const Scene& SunriseFrame6() {
  return SceneOfSheet<&SunriseFrame6Sheet>("SunriseFrame6", CursorPosition{1, 1});
}

// Only three of the twelve rows are the frame's own. Row 8 comes from frame 4, as it does in frame
// 6, so changing it there alters both.
const SceneSheet& SunriseFrame7Sheet() {
  static const SceneSheet sheet = frame7::OwnCells()
                                      .RowsAsIn(1, 1, OpeningSceneSheet())
                                      .RowsAsIn(2, 2, SunriseFrame4Sheet())
                                      .RowsAsIn(3, 7, SunriseFrame6Sheet())
                                      .RowsAsIn(8, 8, SunriseFrame4Sheet())
                                      .RowsAsIn(12, 12, SunriseFrame2Sheet());
  return sheet;
}

const Scene& SunriseFrame7() {
  return SceneOfSheet<&SunriseFrame7Sheet>("SunriseFrame7", CursorPosition{1, 1});
}

// Own and borrowed rows alternate, and the ranges must leave out 15, 17, 19, 21 and 22. The five
// own rows, five from frame 2 and two from the opening scene fill the span of 12.
const SceneSheet& SunriseFrame8Sheet() {
  static const SceneSheet sheet = frame8::OwnCells()
                                      .RowsAsIn(13, 14, SunriseFrame2Sheet())
                                      .RowsAsIn(16, 16, SunriseFrame2Sheet())
                                      .RowsAsIn(18, 18, SunriseFrame2Sheet())
                                      .RowsAsIn(20, 20, SunriseFrame2Sheet())
                                      .RowsAsIn(23, 24, OpeningSceneSheet());
  return sheet;
}

// The start has to be column 1 of the span's first row, here row 13; Scene would reject {1, 1}
// with a SceneDataError. Rows 1-12 are not painted.
const Scene& SunriseFrame8() {
  return SceneOfSheet<&SunriseFrame8Sheet>("SunriseFrame8", CursorPosition{13, 1});
}

}  // namespace dawn
