// The work of a batch: workers take the series in order, one each at a
// time, J side by side; the main thread takes each series' rows as soon as
// those before it are taken, to write them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dftkit/report/batch_series.h"

namespace dft::kit {

/// One series to analyse: a file, or the rows of one id in a table.
struct BatchItem {
  std::string id;
  std::string path;                 ///< empty for a group of a table
  std::optional<std::string> rows;  ///< the group's rows as a table of its own
  std::string listDirectory;        ///< where a list's relative path was looked for; empty: named, or absolute
};

/// How the rows are written and, for a test, a memory that holds the work
/// of so many series at once and no more.
struct RunSettings {
  const BatchSettings& settings;
  TableEncoding encoding;
  std::string lineEnd;                        ///< of every line: "\n", or "\r\n" for a table that has them
  std::optional<unsigned> shortageAboveJobs;  ///< a series run with more jobs than this runs short
};

/// The setting DFTKIT_SHORTAGE_ABOVE_JOBS=K, for a test that shows the run's
/// answer to a shortage on any machine: K, or none for anything but a whole
/// number: "1" -> 1, "0" -> 0, "x" -> none.
std::optional<unsigned> shortageAboveJobs(const char* setting);

/// One series' lines as the table takes them, and whether the series failed.
struct Finished {
  std::string text;
  bool failed = false;
  bool ready = false;
};

/// The series of `items` from `first` on, analysed by `jobs` workers. A
/// series that cannot be read or analysed gives its failed row; a memory
/// shortage is the run's, given by take(). The termination signals reach
/// the main thread alone, never a worker's read of a slow input.
class BatchRun {
 public:
  BatchRun(const std::vector<BatchItem>& items, std::size_t first, const RunSettings& run, unsigned jobs);
  /// Stops the workers once their series under way are done.
  ~BatchRun();
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  /// What take found: series i's lines, nothing yet (after a tick of 200 ms,
  /// for the caller to look at signals and progress), or a shortage: a
  /// series ran out of memory, and those from i on are to be run again with
  /// fewer at once.
  struct Taken {
    std::optional<Finished> finished;
    bool shortage = false;
  };
  /// Series are taken in order, i = first, first + 1, ...; any other
  /// exception a worker met is thrown here.
  Taken take(std::size_t i);

 private:
  void work() noexcept;
  void workOnSeries();
  template <typename Note>
  void stopFor(Note note);
  Finished analyse(const BatchItem& item);

  const std::vector<BatchItem>& items_;
  const RunSettings& run_;
  unsigned jobs_;
  std::vector<Finished> finished_;
  std::size_t ahead_;
  std::atomic<std::size_t> next_;
  std::size_t written_;
  bool stopping_ = false;
  bool shortage_ = false;       // a series ran short of memory
  std::exception_ptr failure_;  // the first other exception a worker threw
  std::mutex mutex_;
  std::mutex readLock_;
  std::ostringstream discardedWarnings_;
  std::condition_variable seriesReady_;
  std::condition_variable roomForWork_;
  std::vector<std::thread> workers_;
};

}  // namespace dft::kit
