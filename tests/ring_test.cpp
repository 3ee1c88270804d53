#include "music/ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace dawn {
namespace {

// Values come out in the order they went in, across the wrap of the ring,
// and a full ring takes nothing more until a place is freed.
TEST(Ring, KeepsOrderAcrossTheWrapAndRefusesWhenFull) {
  Ring<int, 3> ring;
  std::vector<int> out;
  int next = 0;
  for (int round = 0; round < 5; ++round) {
    while (ring.PushBack(next)) ++next;
    EXPECT_TRUE(ring.full());
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_FALSE(ring.PushBack(-1));
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(ring.front(), static_cast<int>(out.size()));
      out.push_back(ring.PopFront());
    }
  }
  while (!ring.empty()) out.push_back(ring.PopFront());
  ASSERT_EQ(out.size(), static_cast<std::size_t>(next));
  for (int i = 0; i < next; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], i);
  ring.PushBack(7);
  ring.Clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_TRUE(ring.PushBack(8));
  EXPECT_EQ(ring.PopFront(), 8);
}

}  // namespace
}  // namespace dawn
