#include "analysis/sweep_pipeline.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace dft {
namespace {

// The x87 control word (precision and rounding of every extended operation
// and of every store to a float).
std::uint16_t x87ControlWord() {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

void setX87ControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

}  // namespace

BlockPipeline::BlockPipeline(std::int64_t blockCount, int threads, int window, int blockRecords, bool withTexts,
                             Compute compute)
    : compute_(std::move(compute)),
      slots_(static_cast<std::size_t>(std::max(window, 1))),
      endBlock_(blockCount),
      controlWord_(x87ControlWord()) {
  // Every allocation is made here, on the caller's thread, where a shortage
  // can still choose another way: the workers only fill what exists.
  for (Slot& slot : slots_) slot.result.makeRoom(blockRecords, withTexts);
  workers_.reserve(static_cast<std::size_t>(std::max(threads, 0)));
  for (int t = 0; t < threads; ++t) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::exception&) {
      break;  // no thread, or no memory for one: the workers that did start are enough; with none, the caller computes
    }
  }
}

BlockPipeline::~BlockPipeline() { stopAndJoin(); }

void BlockPipeline::stopAndJoin() {
  if (workers_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_.store(true, std::memory_order_relaxed);
  }
  roomForWork_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

int BlockPipeline::parkedWorkers() {
  std::lock_guard lock(mutex_);
  return parked_;
}

// Computes a block into its slot. Whatever the computation throws stays in the
// slot for the taker: an exception must not leave a worker, where nothing could
// catch it and the process would end unreported.
void BlockPipeline::computeInto(std::int64_t block, Slot& slot) {
  slot.failure = nullptr;
  try {
    compute_(block, slot.result, stop_);
  } catch (...) {
    slot.failure = std::current_exception();
  }
}

void BlockPipeline::work() {
  // A new thread inherits its creator's control word on Linux; set it anyway,
  // since every result depends on it.
  setX87ControlWord(controlWord_);
  std::unique_lock lock(mutex_);
  while (true) {
    // Parked while the window is full; only the taker's release frees a slot.
    ++parked_;
    roomForWork_.wait(lock, [this] {
      return stopping_ || nextToStart_ >= endBlock_ || nextToStart_ < nextToTake_ + static_cast<std::int64_t>(slots_.size());
    });
    --parked_;
    if (stopping_ || nextToStart_ >= endBlock_) return;
    const std::int64_t block = nextToStart_++;
    Slot& slot = slotOf(block);
    lock.unlock();
    computeInto(block, slot);
    lock.lock();
    slot.ready = true;
    ++readyCount_;
    // Nothing after a faulted or failed block is ever written: start none of it.
    if ((slot.result.fault || slot.failure) && block + 1 < endBlock_) endBlock_ = block + 1;
    // The taker is woken only when what it waits for is there, not once a
    // block: a wait it has not begun yet tests the same state first.
    if (takerBatch_ > 0 && batchReady(takerBatch_)) blockReady_.notify_one();
  }
}

bool BlockPipeline::batchReady(int batch) {
  if (nextToTake_ >= endBlock_) return true;
  const std::int64_t wanted = std::min<std::int64_t>(batch, endBlock_ - nextToTake_);
  return slotOf(nextToTake_).ready && readyCount_ >= wanted;
}

void BlockPipeline::waitForBatch(int batch, std::chrono::steady_clock::time_point deadline) {
  if (workers_.empty()) return;
  std::unique_lock lock(mutex_);
  takerBatch_ = batch;
  blockReady_.wait_until(lock, deadline, [&] { return batchReady(batch); });
  takerBatch_ = 0;
}

const BlockResult* BlockPipeline::nextReady() {
  std::lock_guard lock(mutex_);
  if (nextToTake_ >= endBlock_) return nullptr;
  Slot& slot = slotOf(nextToTake_);
  if (workers_.empty() && !slot.ready) {
    computeInto(nextToTake_, slot);
    slot.ready = true;
    ++readyCount_;
    if (slot.result.fault || slot.failure) endBlock_ = nextToTake_ + 1;
  }
  if (!slot.ready) return nullptr;
  // The worker's exception, on the taker's thread, which can act on it.
  if (slot.failure) std::rethrow_exception(slot.failure);
  return &slot.result;
}

void BlockPipeline::releaseNext() {
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slotOf(nextToTake_);
    slot.ready = false;
    --readyCount_;
    ++nextToTake_;
  }
  roomForWork_.notify_one();
}

std::int64_t BlockPipeline::remaining() {
  std::lock_guard lock(mutex_);
  return endBlock_ - nextToTake_;
}

}  // namespace dft
