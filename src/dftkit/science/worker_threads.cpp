#include "dftkit/science/worker_threads.h"

#include <exception>
#include <mutex>
#include <thread>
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

}  // namespace dft::science
