#include "dftkit/cli/batch_run.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#include "dftkit/cli/batch_table_file.h"

namespace dft::kit {
namespace {

// How long the writer waits for the next series before it looks at signals
// and the progress line again.
constexpr auto WAIT_TICK = std::chrono::milliseconds(200);
// Series a worker may finish ahead of the writer, per worker.
constexpr std::size_t AHEAD_PER_WORKER = 8;

// SIGINT, SIGTERM and SIGHUP held back from the calling thread while it lives.
class TerminationSignalsBlocked {
 public:
  TerminationSignalsBlocked() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
  TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// A listed file that is not there is told with the directory it was looked
// for in, since a relative path of a list is not taken from where the run is.
std::string readFailure(const BatchItem& item, const std::string& message) {
  std::error_code unknown;
  if (item.listDirectory.empty() || std::filesystem::exists(item.path, unknown)) return message;
  return message + " (looked for in " + item.listDirectory + ", the list's directory)";
}

}  // namespace

std::optional<unsigned> shortageAboveJobs(const char* setting) {
  if (!setting) return std::nullopt;
  const std::string_view text(setting);
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return jobs;
}

BatchRun::BatchRun(const std::vector<BatchItem>& items, std::size_t first, const RunSettings& run, unsigned jobs)
    : items_(items), run_(run), jobs_(jobs), finished_(items.size()), ahead_(AHEAD_PER_WORKER * jobs), next_(first),
      written_(first) {
  // The termination signals go to the main thread alone, which ends the
  // run between two series: a worker's read of a slow input (a pipe, a
  // FIFO) is never cut short by one, to fail its series for it. The
  // workers inherit the mask in force when they start.
  const TerminationSignalsBlocked blocked;
  // A worker the system refuses (no memory for its stack) leaves the
  // series to those that started; without any, the run cannot go on.
  try {
    for (unsigned k = 0; k < jobs; ++k) workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    if (workers_.empty()) throw std::bad_alloc();
  }
}

BatchRun::~BatchRun() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  roomForWork_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

BatchRun::Taken BatchRun::take(std::size_t i) {
  std::unique_lock lock(mutex_);
  if (!seriesReady_.wait_for(lock, WAIT_TICK, [&] { return finished_[i].ready || failure_ || shortage_; })) return {};
  // What a worker could not keep for itself ends the run here, on the main thread.
  if (failure_) std::rethrow_exception(failure_);
  if (!finished_[i].ready) return {std::nullopt, true};
  Finished taken = std::move(finished_[i]);
  finished_[i] = Finished{};
  written_ = i + 1;
  lock.unlock();
  roomForWork_.notify_all();
  return {std::move(taken), false};
}

template <typename Note>
void BatchRun::stopFor(Note note) {
  {
    std::lock_guard lock(mutex_);
    note();
    stopping_ = true;
  }
  seriesReady_.notify_all();
  roomForWork_.notify_all();
}

void BatchRun::work() noexcept {
  try {
    workOnSeries();
  } catch (const std::bad_alloc&) {
    stopFor([&] { shortage_ = true; });
  } catch (...) {
    stopFor([&] {
      if (!failure_) failure_ = std::current_exception();
    });
  }
}

void BatchRun::workOnSeries() {
  while (true) {
    const std::size_t i = next_.fetch_add(1);
    if (i >= items_.size()) return;
    {
      std::unique_lock lock(mutex_);
      roomForWork_.wait(lock, [&] { return stopping_ || i < written_ + ahead_; });
      if (stopping_) return;
    }
    Finished analysed = analyse(items_[i]);
    {
      std::lock_guard lock(mutex_);
      finished_[i] = std::move(analysed);
      finished_[i].ready = true;
    }
    seriesReady_.notify_one();
  }
}

// The reading takes the input layer's reader, which serves one thread at a
// time; the analysis runs beside the others'. A shortage is the run's, not
// the series': it leaves here as std::bad_alloc.
Finished BatchRun::analyse(const BatchItem& item) {
  const BatchSettings& settings = run_.settings;
  if (run_.shortageAboveJobs && jobs_ > *run_.shortageAboveJobs) throw std::bad_alloc();
  std::vector<BatchRow> rows;
  try {
    science::DataSeries series;
    bool read = false;
    {
      std::lock_guard reading(readLock_);
      try {
        series = item.rows ? seriesFromBytes(*item.rows, item.id, settings.request, discardedWarnings_).series
                           : readBatchSeries(item.path, settings);
        read = true;
      } catch (const std::bad_alloc&) {
        discardedWarnings_.str("");
        throw;
      } catch (const std::exception& error) {
        rows = {unreadRow(settings, item.id, readFailure(item, error.what()))};
      }
      discardedWarnings_.str("");
    }
    if (read) rows = batchRowsForSeries(item.id, series, settings, ShortageRule::Throw);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    rows = {unreadRow(settings, item.id, error.what())};
  }
  Finished analysed;
  for (const BatchRow& row : rows) analysed.text += rowText(settings.mode, run_.encoding, row);
  analysed.text = withLineEnds(std::move(analysed.text), run_.lineEnd);
  analysed.failed = !seriesSucceeded(rows);
  return analysed;
}

}  // namespace dft::kit
