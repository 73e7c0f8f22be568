// The block pipeline hands blocks back strictly in order whatever order the
// workers finish them in, stops at a faulted block, and the sweep's plan
// picks its threads from the setting and the cores.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "analysis/sweep_pipeline.h"
#include "analysis/sweep_plan.h"

namespace dft {
namespace {

// Takes every block the pipeline hands out, in the order it hands them.
std::vector<std::int32_t> takeAll(BlockPipeline& pipeline) {
  std::vector<std::int32_t> taken;
  while (pipeline.remaining() > 0) {
    pipeline.waitForBatch(2, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    while (const BlockResult* block = pipeline.nextReady()) {
      taken.push_back(block->firstIndex);
      pipeline.releaseNext();
    }
  }
  return taken;
}

// A block that takes a random while, faults when it is `faulting`, and
// records its number in firstIndex.
BlockPipeline::Compute slowBlocks(std::int64_t faulting) {
  return [faulting](std::int64_t block, BlockResult& result, const std::atomic<bool>&) {
    thread_local std::mt19937 generator(static_cast<unsigned>(block));
    std::this_thread::sleep_for(std::chrono::microseconds(generator() % 2000));
    result.firstIndex = static_cast<std::int32_t>(block);
    result.fault.reset();
    if (block == faulting) result.fault = HeldFault{HeldFault::Kind::Arithmetic, ArithmeticFault::Overflow, nullptr};
  };
}

TEST(BlockPipeline, HandsBlocksBackInOrderUpToTheFirstFault) {
  struct Case { const char* name; int threads, window; std::int64_t blocks, faulting; };
  const Case cases[] = {
      {"eightThreadsSmallWindow", 8, 3, 60, -1},
      {"moreThreadsThanBlocks", 8, 16, 5, -1},
      {"faultInAMiddleBlock", 8, 4, 60, 17},
      {"faultInTheFirstBlock", 3, 4, 60, 0},
      {"theCallerComputesWithoutWorkers", 0, 4, 20, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockPipeline pipeline(c.blocks, c.threads, c.window, slowBlocks(c.faulting));
    EXPECT_EQ(pipeline.workerCount(), c.threads);
    const std::int64_t last = c.faulting >= 0 ? c.faulting : c.blocks - 1;
    std::vector<std::int32_t> expected;
    for (std::int32_t b = 0; b <= last; ++b) expected.push_back(b);
    EXPECT_EQ(takeAll(pipeline), expected);
  }
}

TEST(BlockPipeline, StopsItsWorkersWhenLeftBeforeTheEnd) {
  // As when the run ends while blocks are still being computed.
  BlockPipeline pipeline(1000, 4, 8, slowBlocks(-1));
  pipeline.waitForBatch(1, std::chrono::steady_clock::now() + std::chrono::seconds(5));
  EXPECT_NE(pipeline.nextReady(), nullptr);
}

TEST(SweepThreads, SettingChoosesAWholeNumberOfThreads) {
  struct Case { const char* setting; int count; bool chosen; };
  const Case cases[] = {
      {"3", 3, true}, {"1", 1, true}, {"1024", 1024, true}, {nullptr, 15, false}, {"", 15, false},
      {"0", 15, false}, {"-2", 15, false}, {"x", 15, false}, {"4x", 15, false}, {"1025", 15, false},
      {" 4", 15, false}, {"99999999999", 15, false},
  };
  for (const Case& c : cases) {
    SweepThreads threads = sweepThreadsFrom(c.setting, 15);
    EXPECT_EQ(threads.count, c.count) << (c.setting ? c.setting : "(none)");
    EXPECT_EQ(threads.chosen, c.chosen) << (c.setting ? c.setting : "(none)");
  }
}

TEST(SweepThreads, BlocksOnlyWhereThreadsCanPay) {
  struct Case { SweepThreads threads; std::int32_t observations, frequencies; bool regularFile, blocked; };
  const Case cases[] = {
      {{15, false}, 20000, 2000, true, true},
      {{15, false}, 200, 500, true, false},      // small: threads cannot pay
      {{2, true}, 200, 500, true, true},         // unless the setting chose them
      {{1, true}, 20000, 2000, true, false},     // one thread chosen: one pass per frequency
      {{1, false}, 20000, 2000, true, true},     // one core: blocks on the main thread
      {{1, false}, 200, 500, true, false},
      {{15, false}, 20000, 2000, false, false},  // a device
      {{8, true}, 200, 2, true, false},          // nothing after the second pass
      {{8, true}, 200, INT32_MIN, true, false},
      {{15, false}, INT32_MAX, INT32_MAX, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(useBlockedSweep(c.threads, c.observations, c.frequencies, c.regularFile), c.blocked)
        << c.threads.count << " threads, " << c.observations << " x " << c.frequencies;
}

TEST(SweepThreads, OneThreadHasNoWorkers) {
  EXPECT_EQ(blockWorkers({1, false}), 0);
  EXPECT_EQ(blockWorkers({2, true}), 2);
  EXPECT_EQ(blockWorkers({15, false}), 15);
}

}  // namespace
}  // namespace dft
