// A block of consecutive trial frequencies computed in one walk over the kept
// observations, with each frequency's arithmetic exactly that of its own pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/extended_arith.h"
#include "analysis/frequency_record.h"
#include "analysis/series.h"
#include "analysis/sweep_observations.h"

namespace dft {

/// What every block of one sweep shares.
struct BlockSweep {
  const KeptObservations& observations;  ///< the N observations of a pass, in file order
  std::int32_t observationCount;         ///< N, the divisor of the records (none kept when N < 1)
  float meanValue;
  TrialGrid grid;
};

/// The records of one block, up to its first fault.
struct BlockResult {
  std::int32_t firstIndex = 0;     ///< trial index of lines[0]
  int computed = 0;                ///< complete records, from lines[0] on
  std::optional<HeldFault> fault;  ///< the first fault of frequency firstIndex + computed, if any
  std::vector<SpectrumLine> lines; ///< room for the block's frequencies

  /// Room for `records` records, made before the block is handed to a
  /// thread that must not allocate; throws std::bad_alloc when memory is short.
  void makeRoom(int records) { lines.resize(static_cast<std::size_t>(records)); }
};

/// Frequencies per block for N observations: blocks of at least 16, and of
/// about 8192 observation-frequency pairs when N is small, so that a block is
/// worth handing to a thread: blockSizeFor(100000) == 16, blockSizeFor(64) == 128.
int blockSizeFor(std::int32_t observationCount);

/// Computes frequencies firstIndex .. firstIndex + count - 1. Each frequency
/// takes the observations in file order through accumulateObservation, then
/// spectrumLine, so its record is the one its own pass gives. The first fault
/// of a frequency in operation order stops it and every higher one of the
/// block; the lower ones go on. `stop` abandons the block (result unused).
/// Allocates only when `result` has no room for `count` records (makeRoom).
void computeBlock(const BlockSweep& sweep, std::int32_t firstIndex, int count, BlockResult& result,
                  const std::atomic<bool>& stop);

}  // namespace dft
