/*
 * Cuts the curve in one pass into runs of neighbouring points that share a whole-number x, and
 * appends up to four points of each run to the result.
 */
#include "dftkit/draw/curve_thinning.h"

#include <algorithm>
#include <cmath>

namespace dft::kit {
namespace {

// The points of one column that the thinned line keeps, in the order they came.
void keepColumn(std::span<const DevicePoint> column, std::vector<DevicePoint>& kept) {
  if (column.size() <= 4) {
    kept.insert(kept.end(), column.begin(), column.end());
    return;
  }
  // The ends are left out of the search because they are kept anyway. With three or more points
  // between them, even a flat column yields two different ones: the first minimum and the last
  // maximum.
  const auto [lowest, highest] =
      std::minmax_element(column.begin() + 1, column.end() - 1,
                          [](const DevicePoint& a, const DevicePoint& b) { return a.y < b.y; });
  kept.push_back(column.front());
  if (lowest < highest) {
    kept.push_back(*lowest);
    kept.push_back(*highest);
  } else {
    kept.push_back(*highest);
    kept.push_back(*lowest);
  }
  kept.push_back(column.back());
}

}  // namespace

std::vector<DevicePoint> thinToColumns(std::span<const DevicePoint> points) {
  std::vector<DevicePoint> kept;
  std::size_t start = 0;
  while (start < points.size()) {
    const double column = std::floor(points[start].x);
    std::size_t end = start + 1;
    while (end < points.size() && std::floor(points[end].x) == column) ++end;
    keepColumn(points.subspan(start, end - start), kept);
    start = end;
  }
  return kept;
}

}  // namespace dft::kit
