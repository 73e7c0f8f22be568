#include "analysis/sample_sweep.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <stdexcept>

#include "analysis/frequency_record.h"
#include "analysis/peak_search.h"
#include "analysis/series_scan.h"
#include "analysis/sweep_blocks.h"
#include "analysis/sweep_observations.h"
#include "analysis/sweep_pipeline.h"
#include "recordio/field_formatter.h"
#include "recordio/free_form_reader.h"

namespace dft {
namespace {

// Blocks a worker may hold computed ahead of the caller, per thread.
constexpr int WINDOW_BLOCKS_PER_WORKER = 8;

float readBack(float value) { return convertReal(freeRealText(value)).value; }

// 1. The scan: the first time, the values summed with the sum stored after
// every addition, the last time.
SeriesSummary scanSamples(std::span<const Sample> samples) {
  float sum = 0;
  for (const Sample& sample : samples) sum = store<HoldFault>(static_cast<Extended>(sum) + sample.value);
  return summarizeScan<HoldFault>(sum, static_cast<std::int32_t>(samples.size()), samples.front().time,
                                  samples.back().time);
}

// 2. The sweep: every trial frequency in blocks, taken back in order, each
// record kept as the file would hold it, up to the first fault.
void sweepRecords(const BlockSweep& blockSweep, std::int32_t frequencyCount, int workers, SampleSweep& result) {
  const int blockSize = blockSizeFor(blockSweep.observationCount);
  const std::int64_t blockCount = (static_cast<std::int64_t>(frequencyCount) + blockSize - 1) / blockSize;
  BlockPipeline pipeline(blockCount, workers, WINDOW_BLOCKS_PER_WORKER * (workers + 1), blockSize, false,
                         [&](std::int64_t block, BlockResult& computed, const std::atomic<bool>& stop) {
                           const std::int64_t first = block * blockSize;
                           const int count = static_cast<int>(std::min<std::int64_t>(blockSize, frequencyCount - first));
                           computeBlock(blockSweep, static_cast<std::int32_t>(first), count, computed, stop);
                         });
  result.lines.reserve(static_cast<std::size_t>(frequencyCount));
  while (pipeline.remaining() > 0) {
    pipeline.waitForBatch(1, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    const BlockResult* block = pipeline.nextReady();
    if (block == nullptr) continue;
    for (int k = 0; k < block->computed; ++k) result.lines.push_back(asWrittenAndRead(block->lines[static_cast<std::size_t>(k)]));
    if (block->fault) {
      result.fault = block->fault;
      return;
    }
    pipeline.releaseNext();
  }
}

// 3. The peak search on the values read back: the first of equal maxima wins.
float strongestPeriod(const std::vector<SpectrumLine>& lines) {
  float strongestPower = lines.front().power;
  float periodFound = lines.front().period;
  for (const SpectrumLine& line : lines) {
    if (line.power > strongestPower) {
      strongestPower = line.power;
      periodFound = line.period;
    }
  }
  return periodFound;
}

}  // namespace

SpectrumLine asWrittenAndRead(const SpectrumLine& line) {
  return {readBack(line.frequency), readBack(line.period), readBack(line.power), readBack(line.window)};
}

SampleSweep sweepSamples(std::span<const Sample> samples, std::int32_t frequencyCount, int workers) {
  if (samples.empty()) throw std::invalid_argument("the series holds no observation");
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::invalid_argument("the series holds more than 2147483647 observations");
  }
  if (frequencyCount < 1) throw std::invalid_argument("the number of trial frequencies must be at least 1");
  SampleSweep result;
  try {
    const SeriesSummary summary = scanSamples(samples);
    const TrialGrid grid = trialGridWith<HoldFault>(summary, frequencyCount);
    result.frequencyStep = grid.step;
    KeptObservations kept;
    for (const Sample& sample : samples) kept.keep(sample);
    if (kept.abandoned()) throw std::bad_alloc();
    const BlockSweep blockSweep{kept, static_cast<std::int32_t>(samples.size()), summary.meanValue, grid};
    sweepRecords(blockSweep, frequencyCount, workers, result);
    if (result.fault) return result;
    // 4. The error estimate and the rounding of both.
    result.estimate = estimatePeriodErrorWith<HoldFault>(strongestPeriod(result.lines), grid.step);
  } catch (const HeldFault& fault) {
    result.fault = fault;
  }
  return result;
}

}  // namespace dft
