// A fold's points gathered into phase bins: what a fold of many thousands of
// points shows of its shape.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dft::kit {

/// Bins a fold of more points than this, and thins the points drawn under the bins to it.
inline constexpr std::size_t BINNED_ABOVE = 2000;
/// The bins a fold is gathered into.
inline constexpr std::size_t FOLD_BINS = 50;

/// One bin of a fold: its middle phase, the mean of its values and the
/// error of that mean (the values' standard deviation over sqrt(n), 0 for one value).
struct PhaseBin {
  double phase, mean, error;
  std::size_t count;
};

/// The bins of equal width over phases [0, 1) that hold a value, in phase
/// order: phases {0.1, 0.15, 0.6} and values {1, 3, 5} in 2 bins give
/// {0.25, 2, 1, 2} and {0.75, 5, 0, 1}. A phase of 1 falls into the last bin.
std::vector<PhaseBin> phaseBins(std::span<const double> phases, std::span<const double> values, std::size_t bins);

/// Every k-th index, k the least that leaves at most `most` of `count`:
/// thinnedIndices(10, 4) == {0, 3, 6, 9}; all when count <= most.
std::vector<std::size_t> thinnedIndices(std::size_t count, std::size_t most);

}  // namespace dft::kit
