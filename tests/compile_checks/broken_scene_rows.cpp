// Compiled by ctest, never linked (see CMakeLists.txt). As it stands it must
// compile; with one of the DAWN_BROKEN_* macros below defined it must fail to,
// and the compiler's error must name the scene_fault function of the fault.
#include <string_view>

#include "scenes/scene_sheet.h"

#if defined(DAWN_BROKEN_RowGivenTwice)
#define DAWN_SECOND_ROW "03"
#else
#define DAWN_SECOND_ROW "04"
#endif

namespace dawn {
namespace {

// clang-format off
constexpr std::string_view kPicture[] = {
    "03|╔══════════════════════════════════════════════════════════════════════════════╗|",
#if defined(DAWN_BROKEN_GlyphOutsideTheLegend)
    // ╬ is a box line, but not one of the legend.
    DAWN_SECOND_ROW "|║  ╬  Ridgeway                                                                 ║|",
#elif defined(DAWN_BROKEN_PictureLineShorterThan80Cells)
    DAWN_SECOND_ROW "|║  ☼  Ridgeway                                                                ║|",
#else
    DAWN_SECOND_ROW "|║  ☼  Ridgeway                                                                 ║|",
#endif
};

constexpr std::string_view kColours[] = {
    "03|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|",
    DAWN_SECOND_ROW "|b00e00ffffffff00000000000000000000000000000000000000000000000000000000000000000b|",
};
// clang-format on

#if defined(DAWN_BROKEN_ColumnsOutside1To80)
constexpr int kLastBlinkingColumn = 81;
#else
constexpr int kLastBlinkingColumn = 5;
#endif

constexpr SceneSheet OwnCells() {
  return SceneSheet({3, 4}).Rows(kPicture, kColours).Blinking(4, 4, kLastBlinkingColumn);
}
static_assert(BuiltWithoutFault(OwnCells()));

// The compile-time reading gives the cells the show paints.
constexpr SceneCell CellAt(int row, int column) { return OwnCells().At(row, column); }
static_assert(CellAt(3, 1) == SceneCell{0xC9, 11, 0});
static_assert(CellAt(3, 80) == SceneCell{0xBB, 11, 0});
static_assert(CellAt(4, 4) == SceneCell{0x0F, 30, 0});
static_assert(CellAt(4, 5) == SceneCell{' ', 16, 0});
static_assert(CellAt(4, 7) == SceneCell{'R', 15, 0});
static_assert(CellAt(4, 80) == SceneCell{0xBA, 11, 0});

}  // namespace
}  // namespace dawn
