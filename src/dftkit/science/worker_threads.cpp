#include "dftkit/science/worker_threads.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dft::science {
namespace {

// The first exception of any thread, kept for the caller; the stop it asks
// for keeps the other threads from taking new items.
class FirstFailure {
 public:
  explicit FirstFailure(std::stop_source& stop) : stop_(stop) {}

  // Runs `work` and keeps what it throws; never throws itself, since an
  // exception leaving a thread's function would end the process unreported.
  void run(const std::function<void(std::stop_token)>& work) noexcept {
    try {
      work(stop_.get_token());
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!first_) first_ = std::current_exception();
      stop_.request_stop();
    }
  }

  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::stop_source& stop_;
  std::mutex mutex_;
  std::exception_ptr first_;
};

}  // namespace

void runSharedWork(unsigned threads, const std::function<void(std::stop_token)>& work) {
  std::stop_source stop;
  FirstFailure failure(stop);
  {
    std::vector<std::jthread> pool;
    // A thread that cannot be started leaves its share to the others: the
    // caller's own thread always works.
    try {
      pool.reserve(threads > 1 ? threads - 1 : 0);
      for (unsigned worker = 1; worker < threads; ++worker) pool.emplace_back([&] { failure.run(work); });
    } catch (const std::exception&) {
    }
    failure.run(work);
  }  // the pool joins here, before anything is rethrown
  failure.rethrow();
}

void WorkerTeam::takeItems(std::unique_lock<std::mutex>& lock) {
  // Items are taken under the lock, together with the loop they belong to, so
  // that a helper late for one loop can never run an item of the next with it.
  while (next_ < count_) {
    const std::size_t item = next_++;
    const std::function<void(std::size_t)>& each = *each_;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      each(item);
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    if (thrown && !failure_) failure_ = thrown;
    if (++done_ == count_) loopDone_.notify_one();
  }
}

void WorkerTeam::forEach(std::size_t count, const std::function<void(std::size_t)>& each) {
  std::unique_lock<std::mutex> lock(mutex_);
  each_ = &each;
  count_ = count;
  next_ = 0;
  done_ = 0;
  failure_ = nullptr;
  itemsWaiting_.notify_all();
  takeItems(lock);
  // Items the helpers took may still be running: `each` must outlive them.
  loopDone_.wait(lock, [&] { return done_ == count_; });
  each_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerTeam::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    itemsWaiting_.wait(lock, [&] { return closed_ || next_ < count_; });
    if (closed_) return;
    takeItems(lock);
  }
}

void WorkerTeam::close() {
  const std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  itemsWaiting_.notify_all();
}

void runWithTeam(unsigned threads, const std::function<void(WorkerTeam&)>& body) {
  WorkerTeam team;
  std::atomic<bool> bodyTaken{false};
  runSharedWork(threads, [&](std::stop_token) {
    if (bodyTaken.exchange(true)) {
      team.serve();
      return;
    }
    // Whichever thread comes first runs the body; the helpers are let go
    // however it ends, or runSharedWork would wait for them forever.
    struct Closing {
      WorkerTeam& team;
      ~Closing() { team.close(); }
    } closing{team};
    body(team);
  });
}

}  // namespace dft::science
