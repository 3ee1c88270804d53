#include "screen/text_screen.h"

#include <gtest/gtest.h>

namespace dawn {
namespace {

TEST(TextScreen, StartsBlankLightGreyOnBlackWithHiddenCursor) {
  TextScreen screen;
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_EQ(screen.At(25, 80), (Cell{0x20, 0x07}));
}

}  // namespace
}  // namespace dawn
