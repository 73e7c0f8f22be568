// Work shared out over threads, with nothing a thread throws lost: the one
// place the companion starts threads that compute.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>

namespace dft::science {

/// Runs `work` on up to `threads` threads, the calling one among them, and
/// returns when every one has ended. `work` takes its items from a counter the
/// threads share, so that the items get done however many threads could be
/// started: a thread the system refuses (no memory, no more processes) is
/// simply not there. The first exception any thread throws (std::bad_alloc,
/// say) asks the others to stop through the token they are given and is
/// rethrown here on the caller once all have ended; later ones are dropped.
/// runSharedWork(4, [&](std::stop_token stop) { while (!stop.stop_requested() && (i = next++) < n) sum[i] = f(i); });
void runSharedWork(unsigned threads, const std::function<void(std::stop_token)>& work);

/// Threads kept for a run of many short loops (an iterative solver's passes
/// over its data), so that each loop costs a wake-up rather than starting
/// threads: see runWithTeam.
class WorkerTeam {
 public:
  /// Runs `each(i)` for every i in [0, count) on the team, the calling
  /// thread among them, and returns when all are done. The first exception
  /// an `each` throws is rethrown here once the loop is over; the other
  /// items still run. Called by the one thread that runs the team's body.
  void forEach(std::size_t count, const std::function<void(std::size_t)>& each);

 private:
  friend void runWithTeam(unsigned threads, const std::function<void(WorkerTeam&)>& body);
  // A helper's life: items of each loop as they come, until the body has ended.
  void serve();
  // Ends the helpers' waiting: the body returned or threw.
  void close();
  // Takes items of the current loop and runs them while any is left; the lock is held on entry and exit.
  void takeItems(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable itemsWaiting_;  ///< to the helpers: a loop has begun, or the body ended
  std::condition_variable loopDone_;      ///< to the body's thread: every item of the loop ran
  const std::function<void(std::size_t)>* each_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;  ///< the next item to take
  std::size_t done_ = 0;  ///< items that ran to their end
  bool closed_ = false;
  std::exception_ptr failure_;
};

/// Runs `body` on one of up to `threads` threads (runSharedWork's, so a
/// thread the system refuses is simply not there) while the others wait to
/// share the loops it hands out through WorkerTeam::forEach. What `body`
/// throws is rethrown here once every thread has ended.
/// runWithTeam(4, [&](WorkerTeam& team) { for (int pass = 0; pass < 9; ++pass) team.forEach(n, f); });
void runWithTeam(unsigned threads, const std::function<void(WorkerTeam&)>& body);

}  // namespace dft::science
