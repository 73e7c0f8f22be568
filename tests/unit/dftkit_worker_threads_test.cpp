// Work shared over threads: every item done whatever the thread count, and
// an exception of any thread handed to the caller after all have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dftkit/science/memory_room.h"
#include "dftkit/science/worker_threads.h"

namespace dft::science {
namespace {

constexpr std::size_t ITEMS = 10'000;

TEST(SharedWork, EveryItemOnceWhateverTheThreadCount) {
  for (unsigned threads : {0u, 1u, 2u, 7u, 64u}) {
    std::vector<std::atomic<int>> done(ITEMS);
    std::atomic<std::size_t> next{0};
    runSharedWork(threads, [&](std::stop_token) {
      for (std::size_t item = next++; item < ITEMS; item = next++) ++done[item];
    });
    for (std::size_t item = 0; item < ITEMS; ++item) ASSERT_EQ(done[item], 1) << threads << " threads, item " << item;
  }
}

// The caller sees a worker's exception, of its own type, only once no thread
// runs any more: nothing is left touching the caller's data.
TEST(SharedWork, AWorkersShortageReachesTheCallerAfterAllHaveEnded) {
  std::atomic<int> running{0};
  const std::thread::id caller = std::this_thread::get_id();
  EXPECT_THROW(runSharedWork(4,
                             [&](std::stop_token stop) {
                               ++running;
                               if (std::this_thread::get_id() != caller) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 --running;
                                 throw std::bad_alloc();
                               }
                               // The caller works on until a worker's failure stops it.
                               while (!stop.stop_requested()) std::this_thread::yield();
                               --running;
                             }),
               std::bad_alloc);
  EXPECT_EQ(running, 0);
}

// After the first failure the others stop, and only the first exception is
// handed on. Every item past the failing one waits for the stop, so the test
// cannot end unless the failure stops the others.
TEST(SharedWork, TheFirstFailureStopsTheOthersAndIsTheOneRethrown) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  try {
    runSharedWork(8, [&](std::stop_token stop) {
      for (std::size_t item = next++; item < ITEMS && !stop.stop_requested(); item = next++) {
        if (item == 10) {
          ++failures;
          throw std::runtime_error("first");
        }
        if (item < 10) continue;
        while (!stop.stop_requested()) std::this_thread::yield();
        // A thread that saw the stop comes after the first failure: what it
        // throws is dropped.
        throw std::logic_error("later");
      }
    });
    FAIL() << "nothing rethrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "first");
  }
  EXPECT_EQ(failures, 1);
}

// A team: every item of every loop once, whatever the thread count, with
// the loops one after another as the body hands them out.
TEST(SharedWork, ATeamRunsEveryItemOfEveryLoopOnce) {
  for (unsigned threads : {0u, 1u, 2u, 7u}) {
    std::vector<std::atomic<int>> done(ITEMS);
    runWithTeam(threads, [&](WorkerTeam& team) {
      for (int loop = 1; loop <= 20; ++loop) {
        team.forEach(ITEMS / 10, [&](std::size_t item) { ++done[(item * 7) % ITEMS]; });
        team.forEach(ITEMS, [&](std::size_t item) { ++done[item]; });
        for (std::size_t item = 0; item < ITEMS; ++item) {
          // A loop is over, every item of it ended, when forEach returns.
          ASSERT_EQ(done[item], loop + ((item % 7 == 0 && item / 7 < ITEMS / 10) ? loop : 0))
              << threads << " threads, loop " << loop << ", item " << item;
        }
      }
    });
  }
}

// An item's exception reaches the body after its loop, every other item run;
// the team serves the next loop; the body's own exception reaches the caller
// with the helpers let go (or the test would never end).
TEST(SharedWork, ATeamHandsOnFailuresAndLetsItsHelpersGo) {
  std::atomic<int> ran{0};
  EXPECT_THROW(runWithTeam(4,
                           [&](WorkerTeam& team) {
                             EXPECT_THROW(team.forEach(100,
                                                       [&](std::size_t item) {
                                                         ++ran;
                                                         if (item == 3) throw std::bad_alloc();
                                                       }),
                                          std::bad_alloc);
                             EXPECT_EQ(ran, 100);
                             team.forEach(100, [&](std::size_t) { ++ran; });
                             EXPECT_EQ(ran, 200);
                             throw std::runtime_error("the body's own");
                           }),
               std::runtime_error);
}

// Room that is there is made sure of; room no machine has is a std::bad_alloc
// the caller can report, not an abort in the library that would have run short.
TEST(MemoryRoom, ThereOrABadAlloc) {
  EXPECT_NO_THROW(ensureMemoryRoom(1 << 20));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators end the process on an impossible size";
#endif
  EXPECT_THROW(ensureMemoryRoom(std::size_t{1} << 62), std::bad_alloc);
}

}  // namespace
}  // namespace dft::science
