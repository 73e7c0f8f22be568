// Blocks of a sweep computed on worker threads and handed to the main thread
// strictly in block order, with a bounded window of blocks in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/sweep_blocks.h"
#include "runtime/run_failure.h"

namespace dft {

/// Workers compute blocks 0, 1, ... into the slots of a window; the thread
/// that made the pipeline takes them back one by one in block order. A worker
/// starts block b only when fewer than `window` blocks lie between b and the
/// next one to take, so memory stays that of the window. A block whose result
/// holds a fault is the last one handed out: no block after it is started.
/// Workers compute with the x87 control word of the thread that made the
/// pipeline, and allocate nothing: every slot has its room from the start.
/// An exception a worker meets (a memory shortage, say) is caught in the
/// worker and thrown again on the taker's thread when the taker reaches its
/// block. The destructor stops the workers and joins them, and so does any
/// ending of the run while the pipeline is registered (JoinedAtRunEnd).
class BlockPipeline final : public RunningWorkers {
 public:
  /// Fills `result` with block `block`; gives up early when `stop` is set.
  using Compute = std::function<void(std::int64_t block, BlockResult& result, const std::atomic<bool>& stop)>;

  /// With no worker (threads < 1, or none could start) nextReady() computes
  /// each block itself on the calling thread. Each slot gets room for
  /// `blockRecords` records (and their texts, `withTexts`) first; a shortage
  /// there throws std::bad_alloc.
  BlockPipeline(std::int64_t blockCount, int threads, int window, int blockRecords, bool withTexts, Compute compute);
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  /// Waits until the next block is ready and `batch` blocks are (or all the
  /// rest are), or until `deadline`.
  void waitForBatch(int batch, std::chrono::steady_clock::time_point deadline);
  /// The next block in order when it is ready, else nullptr. It stays valid
  /// until releaseNext(). The exception its worker met, if any, is thrown here.
  const BlockResult* nextReady();
  /// The block nextReady() gave is written: its slot goes to a later block.
  void releaseNext();
  /// Blocks not yet taken back, up to the first one that faulted.
  std::int64_t remaining();
  /// Worker threads that run (0 when the caller computes the blocks).
  int workerCount() const { return static_cast<int>(workers_.size()); }
  int window() const { return static_cast<int>(slots_.size()); }
  /// Workers waiting for a slot to come free: all of them once the window is
  /// full and the taker takes nothing.
  int parkedWorkers();
  /// Stops the workers and joins them; the blocks not taken are given up.
  void stopAndJoin() override;

 private:
  struct Slot {
    BlockResult result;
    bool ready = false;
    std::exception_ptr failure;  // what the worker met instead of finishing the block
  };

  void work();
  void computeInto(std::int64_t block, Slot& slot);
  bool batchReady(int batch);  // with the mutex held
  Slot& slotOf(std::int64_t block) { return slots_[static_cast<std::size_t>(block % static_cast<std::int64_t>(slots_.size()))]; }

  Compute compute_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable roomForWork_;  // workers: a slot came free, or stop
  std::condition_variable blockReady_;   // the taker: a block is ready
  std::int64_t endBlock_;                // one past the last block to hand out
  std::int64_t nextToStart_ = 0;
  std::int64_t nextToTake_ = 0;
  int readyCount_ = 0;
  int parked_ = 0;
  int takerBatch_ = 0;  // the batch the taker waits for; 0 while it does not wait
  bool stopping_ = false;
  std::atomic<bool> stop_{false};
  std::uint16_t controlWord_;  // the creator's x87 control word, for the workers
  std::vector<std::thread> workers_;
};

}  // namespace dft
