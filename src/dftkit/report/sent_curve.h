// A long curve cut down to what a web page needs to draw it at any zoom
// that a screen's pixels can tell apart, and sent as packed numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dft::kit {

/// The points of a curve that are sent: their indices into the full curve
/// (empty: every point, in order) and their values.
struct SentCurve {
  std::vector<std::uint32_t> indices;
  std::vector<double> values;
};

/// A curve of at most `most` points as it is; a longer one as the lowest
/// and the highest point of each of most / 2 equal runs, in their order, so
/// that every peak is sent at its own index and height:
/// thinnedCurve({1, 5, 2, 0, 3, 4}, 4) sends indices {0, 1, 3, 5}, values {1, 5, 0, 4}.
SentCurve thinnedCurve(std::span<const double> values, std::size_t most);

/// Every `stride`-th point of a smooth curve (a noise level), with the last:
/// sampledCurve({1, 2, 3, 4, 5}, 3) sends indices {0, 3, 4}.
SentCurve sampledCurve(std::span<const double> values, std::size_t stride);

}  // namespace dft::kit
