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
#include "recordio/spectrum_record_text.h"

namespace dft {

/// What every block of one sweep shares.
struct BlockSweep {
  const KeptObservations& observations;  ///< the N observations of a pass, in file order
  std::int32_t observationCount;         ///< N, the divisor of the records (none kept when N < 1)
  float meanValue;
  TrialGrid grid;
  bool recordTexts = false;              ///< also write each record's text (BlockResult::texts)
};

/// The records of one block, up to its first fault.
struct BlockResult {
  std::int32_t firstIndex = 0;     ///< trial index of lines[0]
  int computed = 0;                ///< complete records, from lines[0] on
  std::optional<HeldFault> fault;  ///< the first fault of frequency firstIndex + computed, if any
  std::vector<SpectrumLine> lines; ///< room for the block's frequencies
  /// With BlockSweep::recordTexts, record k's text in the FOUR_REAL_RECORD_SIZE
  /// characters from k * FOUR_REAL_RECORD_SIZE: freeRecord's own bytes, or a
  /// NUL first character where the general formatter must write it.
  std::vector<char> texts;

  /// Room for `records` records (and their texts), made before the block is
  /// handed to a thread that must not allocate; throws std::bad_alloc when
  /// memory is short.
  void makeRoom(int records, bool withTexts) {
    lines.resize(static_cast<std::size_t>(records));
    if (withTexts) texts.resize(static_cast<std::size_t>(records) * FOUR_REAL_RECORD_SIZE);
  }
  /// Record k's text, or nullptr where the general formatter must write it.
  const char* text(int k) const {
    const char* record = texts.data() + static_cast<std::size_t>(k) * FOUR_REAL_RECORD_SIZE;
    return *record != '\0' ? record : nullptr;
  }
};

/// The most frequencies one block computes: its sums live on the computing
/// thread's stack.
inline constexpr int MAX_BLOCK_FREQUENCIES = 1024;

/// Frequencies per block for N observations: blocks of at least 16, and of
/// about 8192 observation-frequency pairs when N is small, so that a block is
/// worth handing to a thread, and at most MAX_BLOCK_FREQUENCIES:
/// blockSizeFor(100000) == 16, blockSizeFor(64) == 128, blockSizeFor(1) == 1024.
int blockSizeFor(std::int32_t observationCount);

/// Computes frequencies firstIndex .. firstIndex + count - 1, with count at
/// most MAX_BLOCK_FREQUENCIES: a larger count computes the first
/// MAX_BLOCK_FREQUENCIES of them only (result.computed says so). Each frequency
/// takes the observations in file order through accumulateAcross (the sums
/// accumulateObservation gives, with the sine and cosine mostly in double),
/// then spectrumLine, so its record is the one its own pass gives. The first fault
/// of a frequency in operation order stops it and every higher one of the
/// block; the lower ones go on. `stop` abandons the block (result unused).
/// With recordTexts, each record's text is written too. Allocates only when
/// `result` has no room for `count` records (makeRoom).
void computeBlock(const BlockSweep& sweep, std::int32_t firstIndex, int count, BlockResult& result,
                  const std::atomic<bool>& stop);

}  // namespace dft
