/*
 * Finds a label free space by moving it upwards only.
 */
#include "dftkit/draw/label_boxes.h"

#include <algorithm>

namespace dft::kit {

std::optional<LabelBox> liftedClear(const std::vector<LabelBox>& placed, LabelBox wanted, double lift, double ceiling) {
  // Each lift rechecks every placed box, since clearing one may hit another.
  while (std::any_of(placed.begin(), placed.end(), [&](const LabelBox& other) { return other.overlaps(wanted); })) {
    wanted.top -= lift;
    wanted.bottom -= lift;
    if (wanted.top < ceiling) return std::nullopt;
  }
  return wanted;
}

}  // namespace dft::kit
