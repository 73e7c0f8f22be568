// Labels of marks placed so that none covers another.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dftkit/draw/label_boxes.h"

namespace dft::kit {
namespace {

TEST(LabelBoxesTest, ALabelIsLiftedClearOrDropped) {
  struct Case {
    const char* what;
    std::vector<LabelBox> placed;
    LabelBox wanted;
    double ceiling;
    std::optional<LabelBox> expected;
  };
  const Case cases[] = {
      {"free: stays", {{0, 10, 20, 20}}, {30, 10, 40, 20}, 0, LabelBox{30, 10, 40, 20}},
      {"over one: lifted once", {{0, 10, 20, 20}}, {5, 10, 15, 20}, -10, LabelBox{5, -2, 15, 8}},
      {"touching edges do not cover", {{0, 10, 20, 20}}, {20, 10, 30, 20}, 0, LabelBox{20, 10, 30, 20}},
      {"over a stack: lifted past all", {{0, 50, 20, 60}, {0, 38, 20, 48}}, {10, 50, 30, 60}, 0,
       LabelBox{10, 26, 30, 36}},
      {"no room under the ceiling: dropped", {{0, 10, 20, 20}}, {5, 10, 15, 20}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<LabelBox> box = liftedClear(c.placed, c.wanted, 12, c.ceiling);
    ASSERT_EQ(box.has_value(), c.expected.has_value()) << c.what;
    if (!box) continue;
    EXPECT_EQ(box->left, c.expected->left) << c.what;
    EXPECT_EQ(box->top, c.expected->top) << c.what;
    EXPECT_EQ(box->right, c.expected->right) << c.what;
    EXPECT_EQ(box->bottom, c.expected->bottom) << c.what;
  }
}

// Many marks crowded at the start of an axis, as a long space cadence puts
// its peaks: whatever is placed covers nothing else, and stays under the ceiling.
TEST(LabelBoxesTest, CrowdedLabelsNeverOverlap) {
  std::vector<LabelBox> placed;
  std::size_t dropped = 0;
  for (int k = 0; k < 40; ++k) {
    const double x = 100 + 3.0 * k;
    const double y = 300 - 5.0 * (k % 7);
    const std::optional<LabelBox> box = liftedClear(placed, LabelBox{x - 30, y - 15, x + 30, y}, 16, 50);
    if (!box) {
      ++dropped;
      continue;
    }
    for (const LabelBox& other : placed) EXPECT_FALSE(box->overlaps(other)) << "label " << k;
    EXPECT_GE(box->top, 50) << "label " << k;
    placed.push_back(*box);
  }
  EXPECT_GT(dropped, 0u) << "40 labels in 250 units of height cannot all fit";
  EXPECT_GT(placed.size(), 5u);
}

}  // namespace
}  // namespace dft::kit
