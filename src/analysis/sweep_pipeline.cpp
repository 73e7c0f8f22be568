#include "analysis/sweep_pipeline.h"

#include <algorithm>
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

BlockPipeline::BlockPipeline(std::int64_t blockCount, int threads, int window, Compute compute)
    : compute_(std::move(compute)),
      slots_(static_cast<std::size_t>(std::max(window, 1))),
      endBlock_(blockCount),
      controlWord_(x87ControlWord()) {
  for (int t = 0; t < threads; ++t) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the workers that did start are enough; with none, the caller computes
    }
  }
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_.store(true, std::memory_order_relaxed);
  }
  roomForWork_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BlockPipeline::work() {
  // A new thread inherits its creator's control word on Linux; set it anyway,
  // since every result depends on it.
  setX87ControlWord(controlWord_);
  std::unique_lock lock(mutex_);
  while (true) {
    roomForWork_.wait(lock, [this] {
      return stopping_ || nextToStart_ >= endBlock_ || nextToStart_ < nextToTake_ + static_cast<std::int64_t>(slots_.size());
    });
    if (stopping_ || nextToStart_ >= endBlock_) return;
    const std::int64_t block = nextToStart_++;
    Slot& slot = slotOf(block);
    lock.unlock();
    compute_(block, slot.result, stop_);
    lock.lock();
    slot.ready = true;
    ++readyCount_;
    // Nothing after a faulted block is ever written: start none of it.
    if (slot.result.fault && block + 1 < endBlock_) endBlock_ = block + 1;
    blockReady_.notify_one();
  }
}

void BlockPipeline::waitForBatch(int batch, std::chrono::steady_clock::time_point deadline) {
  if (workers_.empty()) return;
  std::unique_lock lock(mutex_);
  blockReady_.wait_until(lock, deadline, [&] {
    if (nextToTake_ >= endBlock_) return true;
    const std::int64_t wanted = std::min<std::int64_t>(batch, endBlock_ - nextToTake_);
    return slotOf(nextToTake_).ready && readyCount_ >= wanted;
  });
}

const BlockResult* BlockPipeline::nextReady() {
  std::lock_guard lock(mutex_);
  if (nextToTake_ >= endBlock_) return nullptr;
  Slot& slot = slotOf(nextToTake_);
  if (workers_.empty() && !slot.ready) {
    compute_(nextToTake_, slot.result, stop_);
    slot.ready = true;
    ++readyCount_;
    if (slot.result.fault) endBlock_ = nextToTake_ + 1;
  }
  return slot.ready ? &slot.result : nullptr;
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
