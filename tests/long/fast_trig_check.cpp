// The long check of the double-precision sine and cosine (make check-long):
// the comparison of double_trig_test.cpp over 10^9 pairs or more, on several
// threads. Prints the pairs compared and the number differing, which must be
// 0, and exits 1 otherwise.
//
//   fast_trig_check [PAIRS [THREADS]]     (defaults 1e9 and up to 8 threads)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/decided_sums.h"
#include "analysis/double_trig.h"
#include "trig_families.h"

namespace {

using namespace dft;
using trig_families::FAMILIES;

// A task is 4,194,304 pairs. runTask advances by whole groups of TRIG_LANES, so a size that is not
// a multiple of TRIG_LANES would compare a few pairs more than it was asked for.
constexpr long PAIRS_PER_TASK = 1 << 22;

// The generator's seed depends only on the family and the task number, so the seeds used do not
// change with the number of threads or with which thread takes a task. Families whose seeds differ
// by one share no generator seed until one of them has more than 1,000,003 tasks.
trig_families::Tally runTask(const trig_families::Family& family, long task, long pairs) {
  trig_families::Generator generator(family.seed * 1'000'003u + static_cast<std::uint64_t>(task));
  trig_families::Tally tally;
  for (long done = 0; done < pairs; done += TRIG_LANES) {
    long double theta[TRIG_LANES];
    TrigAngles angles;
    for (int lane = 0; lane < TRIG_LANES; ++lane) {
      theta[lane] = family.angle(generator);
      setAngle(angles, lane, theta[lane]);
    }
    DecidedTrig decided;
    decideTrig(angles, decided);
    for (int lane = 0; lane < TRIG_LANES; ++lane) tally.compare(theta[lane], angles, decided, lane);
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  // Read as a floating-point number so that 1e9 can be typed; an integer conversion would stop at
  // the e and give 1.
  const long pairs = argc > 1 ? static_cast<long>(std::atof(argv[1])) : 1'000'000'000L;
  // hardware_concurrency may return 0 when the count is unknown, so the default is raised to at
  // least one thread.
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  const long familyCount = static_cast<long>(std::size(FAMILIES));
  // Rounded up to whole tasks. With five families, for example, 10^9 pairs are 200,000,000 each,
  // which makes 48 tasks or 201,326,592 pairs.
  const long tasksPerFamily = (pairs / familyCount + PAIRS_PER_TASK - 1) / PAIRS_PER_TASK;
  const auto start = std::chrono::steady_clock::now();
  std::vector<trig_families::Tally> perFamily(static_cast<std::size_t>(familyCount));
  // Guards both nextTask and perFamily while the workers run.
  std::mutex lock;
  long nextTask = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      while (true) {
        long task;
        {
          // The inner block releases the lock before runTask, otherwise the workers would compute
          // one at a time.
          std::lock_guard<std::mutex> guard(lock);
          task = nextTask++;
        }
        if (task >= tasksPerFamily * familyCount) return;
        // Tasks go round the families in turn: with five of them, task 7 is task 1 of family 2.
        const long family = task % familyCount;
        const trig_families::Tally tally = runTask(FAMILIES[family], task / familyCount, PAIRS_PER_TASK);
        std::lock_guard<std::mutex> guard(lock);
        perFamily[static_cast<std::size_t>(family)].add(tally);
      }
    });
  }
  // After the joins no worker is left, so perFamily is read below without the lock.
  for (std::thread& w : workers) w.join();
  trig_families::Tally total;
  for (long f = 0; f < familyCount; ++f) {
    const trig_families::Tally& t = perFamily[static_cast<std::size_t>(f)];
    std::printf("%-26s %11ld compared %4ld differing %6ld undecided of %11ld in range (%.2g)\n", FAMILIES[f].name, t.compared,
                t.differing, t.undecidedInRange, t.inRange, static_cast<double>(t.undecidedInRange) / static_cast<double>(t.inRange));
    total.add(t);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\n%ld pairs compared, %ld differing, %ld decided beyond the total-loss limit; %ld of %ld in range undecided "
              "(share %.2g); %u threads, %.0f s\n",
              total.compared, total.differing, total.decidedOutOfRange, total.undecidedInRange, total.inRange,
              static_cast<double>(total.undecidedInRange) / static_cast<double>(total.inRange), threads, seconds);
  if (total.differing > 0) std::printf("first difference: %s\n", total.firstDifference.c_str());
  // Success also needs that no pair was decided beyond the total-loss limit, even when nothing
  // differed.
  return total.differing == 0 && total.decidedOutOfRange == 0 ? 0 : 1;
}
