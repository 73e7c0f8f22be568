#include "analysis/sweep_blocks.h"

#include <algorithm>

#include "analysis/decided_sums.h"

namespace dft {
namespace {

constexpr int MIN_BLOCK = 16;
constexpr int MAX_BLOCK = MAX_BLOCK_FREQUENCIES;
constexpr std::int32_t PAIRS_PER_SMALL_BLOCK = 8192;

// The sums of the block's frequencies, each with its frequency.
struct BlockSums {
  float frequency[MAX_BLOCK];
  FourierSums sums[MAX_BLOCK];
};

// Forms the block's frequencies in order; returns how many were formed before
// the first fault, which goes into `result`.
int formFrequencies(const BlockSweep& sweep, std::int32_t firstIndex, int count, BlockSums& block, BlockResult& result) {
  for (int k = 0; k < count; ++k) {
    try {
      block.frequency[k] = trialFrequency<HoldFault>(sweep.grid, firstIndex + k);
    } catch (const HeldFault& fault) {
      result.fault = fault;
      return k;
    }
  }
  return count;
}

// Walks the kept observations once, adding each to the sums of the first
// `active` frequencies (observation outer, frequency inner: every frequency
// still sees the observations in file order). A fault at frequency k stops k
// and the frequencies above it; those below k have taken the faulting
// observation already and go on with the next one. Returns how many
// frequencies finished the walk.
int walkObservations(const BlockSweep& sweep, int active, BlockSums& block, BlockResult& result,
                     const std::atomic<bool>& stop) {
  const KeptObservations& kept = sweep.observations;
  const float mean = sweep.meanValue;
  std::size_t chunkIndex = 0;
  std::size_t next = 0;  // within the chunk: the first observation the active frequencies have not taken
  TrigRoads roads;        // counted for the benchmark's own sweep (sweepRoads), unused here
  while (active > 0 && chunkIndex < kept.chunkCount()) {
    int k = 0;
    try {
      for (; chunkIndex < kept.chunkCount(); ++chunkIndex, next = 0) {
        if (stop.load(std::memory_order_relaxed)) return 0;
        const std::span<const Sample> chunk = kept.chunk(chunkIndex);
        for (; next < chunk.size(); ++next) {
          const Sample sample = chunk[next];
          accumulateAcross<HoldFault>(block.sums, block.frequency, active, sample, mean, k, roads);
        }
      }
    } catch (const HeldFault& fault) {
      result.fault = fault;
      active = k;
      ++next;
    }
  }
  return active;
}

// Record k's text where the block is computed, off the thread that writes
// it; a value the memory-free formatter leaves (none a record holds in
// practice) is marked for the writer's general formatter.
void formText(const SpectrumLine& line, int k, BlockResult& result) {
  char* text = result.texts.data() + static_cast<std::size_t>(k) * FOUR_REAL_RECORD_SIZE;
  if (!fourRealRecordText({line.frequency, line.period, line.power, line.window}, text)) *text = '\0';
}

// The records of the first `active` frequencies, in order, up to the first fault.
int formRecords(const BlockSweep& sweep, int active, const BlockSums& block, BlockResult& result) {
  for (int k = 0; k < active; ++k) {
    SpectrumLine& line = result.lines[static_cast<std::size_t>(k)];
    try {
      line = spectrumLine<HoldFault>(block.frequency[k], block.sums[k], sweep.observationCount);
    } catch (const HeldFault& fault) {
      result.fault = fault;
      return k;
    }
    if (sweep.recordTexts) formText(line, k, result);
  }
  return active;
}

}  // namespace

int blockSizeFor(std::int32_t observationCount) {
  if (observationCount <= PAIRS_PER_SMALL_BLOCK / MAX_BLOCK) return MAX_BLOCK;
  return std::clamp(static_cast<int>(PAIRS_PER_SMALL_BLOCK / observationCount), MIN_BLOCK, MAX_BLOCK);
}

void computeBlock(const BlockSweep& sweep, std::int32_t firstIndex, int count, BlockResult& result,
                  const std::atomic<bool>& stop) {
  count = std::min(count, MAX_BLOCK);
  BlockSums block;
  result.firstIndex = firstIndex;
  result.fault.reset();
  if (result.lines.size() < static_cast<std::size_t>(count) ||
      (sweep.recordTexts && result.texts.size() < static_cast<std::size_t>(count) * FOUR_REAL_RECORD_SIZE))
    result.makeRoom(count, sweep.recordTexts);
  int active = formFrequencies(sweep, firstIndex, count, block, result);
  active = walkObservations(sweep, active, block, result, stop);
  result.computed = formRecords(sweep, active, block, result);
}

}  // namespace dft
