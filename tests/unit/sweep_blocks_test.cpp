// A block of frequencies from the kept observations against the sweep's one
// pass per frequency: the same records to the bit, and the same first fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/fault_policy.h"
#include "analysis/frequency_record.h"
#include "analysis/periodogram.h"
#include "analysis/sweep_blocks.h"
#include "analysis/sweep_observations.h"
#include "recordio/field_formatter.h"
#include "run_end.h"

namespace dft {
namespace {

using testing::Ending;
using testing::runCatchingEnd;

// What one pass per frequency gives for frequencies first .. first + count - 1:
// the records up to the first frequency that ends the run, and that ending.
struct PassByPass {
  std::vector<SpectrumLine> lines;
  Ending ending;
};

PassByPass passByPass(const std::vector<Sample>& observations, std::int32_t observationCount, float mean,
                      TrialGrid grid, std::int32_t first, int count) {
  PassByPass result;
  for (std::int32_t i = first; i < first + count && !result.ending.ended; ++i) {
    result.ending = runCatchingEnd([&] {
      float frequency = trialFrequency(grid, i);
      FourierSums sums;
      for (const Sample& sample : observations) accumulateObservation(sums, frequency, sample.time, sample.value, mean);
      result.lines.push_back(spectrumLine(frequency, sums, observationCount));
    });
  }
  return result;
}

std::vector<Sample> randomSamples(int count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> day(0, 100), value(5, 15);
  std::vector<Sample> samples(static_cast<std::size_t>(count));
  for (Sample& s : samples) s = {day(generator), value(generator)};
  return samples;
}

// Random samples with one at 10^9 days: its angle is lost from f = 0.3418 on.
std::vector<Sample> withLostAngleAt(std::size_t position) {
  std::vector<Sample> samples = randomSamples(40, 7);
  samples[position].time = 1e9f;
  return samples;
}

std::vector<Sample> alternating(int count, float amplitude) {
  std::vector<Sample> samples;
  for (int j = 0; j < count; ++j) samples.push_back({static_cast<float>(j), j % 2 == 0 ? amplitude : -amplitude});
  return samples;
}

struct Case {
  const char* name;
  std::vector<Sample> observations;
  std::int32_t observationCount;  // N as the records divide by
  TrialGrid grid;
  int count;
  int computed;  // records before the first fault (count: none faults); guards the fixture
};

TEST(ComputeBlock, SameRecordsAndFirstFaultAsOnePassPerFrequency) {
  const Case cases[] = {
      {"random", randomSamples(50, 1), 50, {0.01f, 0.013f}, 16, 16},
      {"lostAngleMidChunk", withLostAngleAt(23), 40, {0.3f, 0.005f}, 16, 7},
      {"lostAngleAtTheEndOfAChunk", withLostAngleAt(20), 40, {0.3f, 0.005f}, 16, 7},
      {"lostAngleInTheFirstObservation", withLostAngleAt(0), 40, {0.3f, 0.005f}, 16, 7},
      {"powerOverflowsHighInTheBlock", alternating(40, 2.6e19f), 40, {0.4f, 0.004f}, 30, 21},
      {"zeroFrequencyHasNoPeriod", randomSamples(10, 2), 10, {-0.5f, 0.0625f}, 16, 6},
      {"frequencyBeyondTheFloatRange", std::vector<Sample>(5, Sample{0, 1}), 5, {3e38f, 1e37f}, 16, 3},
      {"noObservations", {}, -3, {0.1f, 0.2f}, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t first = 2;
    KeptObservations kept(7);  // chunks of 7, so walks cross chunk ends
    for (const Sample& s : c.observations) kept.keep(s);
    const float mean = 10;
    BlockResult block;
    std::atomic<bool> stop{false};
    computeBlock(BlockSweep{kept, c.observationCount, mean, c.grid, true}, first, c.count, block, stop);

    const PassByPass reference = passByPass(c.observations, c.observationCount, mean, c.grid, first, c.count);
    EXPECT_EQ(block.computed, c.computed);
    ASSERT_EQ(block.computed, static_cast<int>(reference.lines.size()));
    for (int k = 0; k < block.computed; ++k)
      EXPECT_EQ(std::memcmp(&block.lines[static_cast<std::size_t>(k)], &reference.lines[static_cast<std::size_t>(k)], sizeof(SpectrumLine)), 0)
          << "frequency " << first + k;
    // Each record's text, written by the block, is the general formatter's.
    for (int k = 0; k < block.computed; ++k) {
      const SpectrumLine& line = reference.lines[static_cast<std::size_t>(k)];
      const char* text = block.text(k);
      const float values[4] = {line.frequency, line.period, line.power, line.window};
      char general[FOUR_REAL_RECORD_SIZE];
      // Left to the writer's general formatter only where the memory-free one cannot write it.
      EXPECT_EQ(text == nullptr, !fourRealRecordText(values, general));
      if (text == nullptr) continue;
      EXPECT_EQ(std::string(text, FOUR_REAL_RECORD_SIZE), freeRecord({line.frequency, line.period, line.power, line.window}).front());
    }
    ASSERT_EQ(block.fault.has_value(), reference.ending.ended);
    if (block.fault) {
      Ending raised = runCatchingEnd([&] { raiseHeldFault(*block.fault); });
      EXPECT_EQ(raised.status, reference.ending.status);
      EXPECT_EQ(raised.report, reference.ending.report);
    }
  }
}

// A count above the cap computes the cap's frequencies, the records of the
// first MAX_BLOCK_FREQUENCIES of a pass per frequency.
TEST(ComputeBlock, ACountAboveTheCapComputesTheCap) {
  const std::vector<Sample> observations = randomSamples(3, 3);
  KeptObservations kept(7);
  for (const Sample& s : observations) kept.keep(s);
  const TrialGrid grid{0.01f, 0.001f};
  BlockResult block;
  std::atomic<bool> stop{false};
  computeBlock(BlockSweep{kept, 3, 10, grid, false}, 0, MAX_BLOCK_FREQUENCIES + 500, block, stop);
  ASSERT_EQ(block.computed, MAX_BLOCK_FREQUENCIES);
  EXPECT_FALSE(block.fault);
  const PassByPass reference = passByPass(observations, 3, 10, grid, MAX_BLOCK_FREQUENCIES - 1, 1);
  EXPECT_EQ(std::memcmp(&block.lines.back(), &reference.lines.front(), sizeof(SpectrumLine)), 0);
  EXPECT_EQ(block.lines.size(), static_cast<std::size_t>(MAX_BLOCK_FREQUENCIES));
}

TEST(BlockSize, HeaderExamples) {
  EXPECT_EQ(blockSizeFor(100000), 16);
  EXPECT_EQ(blockSizeFor(64), 128);
  EXPECT_EQ(blockSizeFor(1), 1024);
  EXPECT_EQ(blockSizeFor(1), MAX_BLOCK_FREQUENCIES);
  EXPECT_EQ(blockSizeFor(-5), 1024);
}

TEST(KeptObservations, FillsChunkAfterChunk) {
  KeptObservations kept(2);
  kept.keep({1, 2});
  kept.keep({3, 4});
  kept.keep({5, 6});
  ASSERT_EQ(kept.chunkCount(), 2u);
  EXPECT_EQ(kept.size(), 3u);
  ASSERT_EQ(kept.chunk(0).size(), 2u);
  EXPECT_EQ(kept.chunk(0)[1].value, 4.0f);
  ASSERT_EQ(kept.chunk(1).size(), 1u);
  EXPECT_EQ(kept.chunk(1)[0].time, 5.0f);
  EXPECT_FALSE(kept.abandoned());
}

TEST(KeptObservations, GivesUpWhenMemoryRunsOut) {
  KeptObservations kept(SIZE_MAX / 4);  // a chunk no allocation can give
  kept.keep({1, 2});
  kept.keep({3, 4});
  EXPECT_TRUE(kept.abandoned());
  EXPECT_EQ(kept.size(), 0u);
  EXPECT_EQ(kept.chunkCount(), 0u);
}

TEST(TrialGrid, HeaderExamples) {
  EXPECT_EQ(trialGrid({0, 0.1f, 0.6f}, 5).step, 0.1f);
  EXPECT_EQ(trialFrequency({0.1f, 0.1f}, 0), 0.1f);
  Ending ending = runCatchingEnd([] { trialGrid({0, 0.1f, 0.6f}, 0); });
  EXPECT_EQ(ending.status, EXIT_FP_DIVIDE_BY_ZERO);
}

}  // namespace
}  // namespace dft
