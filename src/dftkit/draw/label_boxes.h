// Where the labels of marks go so that none covers another: each is lifted
// above those already placed, and dropped when that takes it out of its panel.
#pragma once

#include <optional>
#include <vector>

namespace dft::kit {

/// A label's rectangle in device units, y counting down.
struct LabelBox {
  double left, top, right, bottom;
  bool overlaps(const LabelBox& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

/// `wanted` lifted by `lift` at a time until it covers none of `placed`;
/// none when its top would then rise above `ceiling` (the label is dropped,
/// its mark stays): over {0, 10, 20, 20} a wanted {5, 10, 15, 20} with lift
/// 12 lands at {5, -2, 15, 8}, and with ceiling 0 is dropped.
std::optional<LabelBox> liftedClear(const std::vector<LabelBox>& placed, LabelBox wanted, double lift, double ceiling);

}  // namespace dft::kit
