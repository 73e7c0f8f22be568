// The block pipeline hands blocks back strictly in order whatever order the
// workers finish them in, stops at a faulted block, and the sweep's plan
// picks its threads from the setting and the cores.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/sweep_pipeline.h"
#include "analysis/sweep_plan.h"
#include "recordio/run_exit.h"
#include "runtime/run_failure.h"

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
    BlockPipeline pipeline(c.blocks, c.threads, c.window, 1, false, slowBlocks(c.faulting));
    EXPECT_EQ(pipeline.workerCount(), c.threads);
    const std::int64_t last = c.faulting >= 0 ? c.faulting : c.blocks - 1;
    std::vector<std::int32_t> expected;
    for (std::int32_t b = 0; b <= last; ++b) expected.push_back(b);
    EXPECT_EQ(takeAll(pipeline), expected);
  }
}

TEST(BlockPipeline, StopsItsWorkersWhenLeftBeforeTheEnd) {
  // As when the run ends while blocks are still being computed.
  BlockPipeline pipeline(1000, 4, 8, 1, false, slowBlocks(-1));
  pipeline.waitForBatch(1, std::chrono::steady_clock::now() + std::chrono::seconds(60));  // a guard against a hang
  EXPECT_NE(pipeline.nextReady(), nullptr);
}

TEST(BlockPipeline, GivesEverySlotItsRoomBeforeAnyWorkerStarts) {
  BlockPipeline pipeline(6, 3, 4, 37, false, [](std::int64_t block, BlockResult& result, const std::atomic<bool>&) {
    // A worker that found no room would have to allocate.
    if (result.lines.size() != 37) throw std::logic_error("a slot without room");
    result.firstIndex = static_cast<std::int32_t>(block);
  });
  EXPECT_EQ(takeAll(pipeline), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

// A block that throws `Thrown` when it is `failing`, and otherwise records its number.
template <typename Thrown>
BlockPipeline::Compute throwingBlock(std::int64_t failing) {
  return [failing](std::int64_t block, BlockResult& result, const std::atomic<bool>&) {
    if (block == failing) throw Thrown();
    result.firstIndex = static_cast<std::int32_t>(block);
    result.fault.reset();
  };
}

struct LogicFault : std::logic_error {
  LogicFault() : std::logic_error("a fault of the block itself") {}
};

TEST(BlockPipeline, ThrowsAWorkersExceptionOnTheTakersThreadAtItsBlock) {
  struct Case { const char* name; int threads; std::int64_t failing; bool shortage; };
  const Case cases[] = {
      {"shortageInAWorker", 4, 5, true},
      {"shortageInTheFirstBlock", 8, 0, true},
      {"otherExceptionInAWorker", 3, 9, false},
      {"shortageWhenTheCallerComputes", 0, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockPipeline pipeline(40, c.threads, 4, 1, false,
                           c.shortage ? throwingBlock<std::bad_alloc>(c.failing) : throwingBlock<LogicFault>(c.failing));
    std::vector<std::int32_t> taken;
    bool thrown = false;
    try {
      while (pipeline.remaining() > 0) {
        pipeline.waitForBatch(1, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        while (const BlockResult* block = pipeline.nextReady()) {
          taken.push_back(block->firstIndex);
          pipeline.releaseNext();
        }
      }
    } catch (const std::bad_alloc&) {
      thrown = c.shortage;
    } catch (const LogicFault&) {
      thrown = !c.shortage;
    }
    EXPECT_TRUE(thrown);
    std::vector<std::int32_t> before;
    for (std::int32_t b = 0; b < c.failing; ++b) before.push_back(b);
    EXPECT_EQ(taken, before);
  }
}

// Waits until `done` holds, or a limit far beyond any scheduling delay passes
// (a guard against a hang, not a measure: a pipeline that works never nears it).
template <typename Condition>
bool eventually(Condition done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(BlockPipeline, ReleaseWakesAWorkerParkedAtAFullWindow) {
  // Every worker parked at a full window before each release: only the
  // release's wake-up can start the next block.
  constexpr int THREADS = 4, WINDOW = 3;
  constexpr std::int64_t BLOCKS = 12;
  BlockPipeline pipeline(BLOCKS, THREADS, WINDOW, 1, false, throwingBlock<std::bad_alloc>(-1));
  for (std::int64_t next = 0; next < BLOCKS; ++next) {
    SCOPED_TRACE("block " + std::to_string(next));
    // While blocks remain to start, every worker waits for room (once none
    // remain, a worker may stay parked until the pipeline ends: harmless).
    if (next + WINDOW < BLOCKS) {
      ASSERT_TRUE(eventually([&] { return pipeline.parkedWorkers() == THREADS; })) << pipeline.parkedWorkers() << " parked";
    }
    ASSERT_TRUE(eventually([&] {
      pipeline.waitForBatch(1, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
      return pipeline.nextReady() != nullptr;
    }));
    EXPECT_EQ(pipeline.nextReady()->firstIndex, next);
    pipeline.releaseNext();
  }
  EXPECT_EQ(pipeline.remaining(), 0);
}

// What the exit sequence saw of the pipeline's workers.
struct WorkersAtExit {
  static inline BlockPipeline* pipeline = nullptr;
  static inline int running = -1;
  static void record() { running = pipeline->workerCount(); }
};

TEST(BlockPipeline, AnEndingJoinsTheWorkersBeforeItsExitSequence) {
  BlockPipeline pipeline(1000, 4, 8, 1, false, slowBlocks(-1));
  ASSERT_EQ(pipeline.workerCount(), 4);
  WorkersAtExit::pipeline = &pipeline;
  const JoinedAtRunEnd joined(pipeline);
  setExitSequence(WorkersAtExit::record);
  std::optional<CaughtRunEnd> end = catchRunEnd([] { failArithmetic(ArithmeticFault::Overflow); });
  installExitSequence();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(WorkersAtExit::running, 0);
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
      {{1, true}, 20000, 2000, true, true},      // one thread chosen: blocks on the main thread
      {{1, true}, 200, 500, true, true},         // even a small sweep, as any chosen count
      {{1, true, true}, 20000, 2000, true, false},   // one pass per frequency asked for
      {{15, false, true}, 20000, 2000, true, false},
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
