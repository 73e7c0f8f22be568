// A long curve brought down to the points its pixels can show: what a
// picture of 10^6 noisy records needs to draw in a moment and look the same.
#pragma once

#include <span>
#include <vector>

namespace dft::kit {

/// A point in device coordinates (pixels or points; y counts down).
struct DevicePoint {
  double x = 0, y = 0;
  bool operator==(const DevicePoint&) const = default;
};

/// The points of a polyline (x not decreasing) thinned to at most four per
/// device column [n, n + 1): its first and last and, between them in the
/// order they came, its lowest and highest. The line through them covers, in
/// every column, the same span of y as the full line, and joins the columns
/// as it did; a curve with fewer points than that is returned as it is.
/// {(0.1, 5), (0.2, 1), (0.3, 9), (0.4, 4)} gives all four; adding (0.5, 6)
/// gives {(0.1, 5), (0.2, 1), (0.3, 9), (0.5, 6)}.
std::vector<DevicePoint> thinToColumns(std::span<const DevicePoint> points);

}  // namespace dft::kit
