/*
 * Sweeps the grid in blocks over samples in memory, dropping each block's finished sums and
 * returning only the tally accumulateAcross builds up.
 */
#include "analysis/decided_sums.h"

#include <algorithm>

#include "analysis/fault_policy.h"

namespace dft {

TrigRoads sweepRoads(const std::vector<Sample>& samples, float meanValue, const TrialGrid& grid, int frequencies,
                     int blockSize) {
  TrigRoads roads;
  std::vector<float> frequency(static_cast<std::size_t>(blockSize));
  std::vector<FourierSums> sums(static_cast<std::size_t>(blockSize));
  for (int first = 0; first < frequencies; first += blockSize) {
    // The last block may be short: 40 frequencies in blocks of 16 give 16, 16, 8.
    const int count = std::min(blockSize, frequencies - first);
    for (int k = 0; k < count; ++k) {
      frequency[static_cast<std::size_t>(k)] = trialFrequency(grid, first + k);
      // The buffer is reused; sums left from the previous block would alter the rounding that
      // exactSineSteps counts.
      sums[static_cast<std::size_t>(k)] = {};
    }
    int k = 0;
    for (const Sample& sample : samples) accumulateAcross(sums.data(), frequency.data(), count, sample, meanValue, k, roads);
  }
  return roads;
}

}  // namespace dft
