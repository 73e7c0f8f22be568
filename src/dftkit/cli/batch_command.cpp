#include "dftkit/cli/batch_command.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/sweep_plan.h"
#include "dftkit/cli/command_line.h"
#include "dftkit/io/file_identity.h"
#include "dftkit/io/input_bytes.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/memory_shortage.h"
#include "dftkit/io/program_name.h"
#include "dftkit/io/table_groups.h"
#include "dftkit/report/batch_series.h"
#include "recordio/process_start.h"
#include "runtime/file_system.h"
#include "runtime/interruption.h"
#include "runtime/progress_line.h"
#include "runtime/terminal.h"
#include "runtime/time_left.h"

namespace dft::kit {
namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_USAGE = 2;
using Clock = std::chrono::steady_clock;
// How long the writer waits for the next series before it looks at signals
// and the progress line again.
constexpr auto WAIT_TICK = std::chrono::milliseconds(200);
// Series a worker may finish ahead of the writer, per worker.
constexpr std::size_t AHEAD_PER_WORKER = 8;

struct BatchUsageError {
  std::string message;
};

struct BatchOptions {
  bool help = false;
  std::vector<std::string> paths;
  std::string list;
  std::string idColumn;
  std::string mode = "prewhiten";
  std::string out;
  unsigned jobs = 0;
  bool resume = false;
  std::string shard;
  std::string observations;
  BatchSettings settings;
};

// One series to analyse: a file, or the rows of one id in a table.
struct BatchItem {
  std::string id;
  std::string path;                 ///< empty for a group of a table
  std::optional<std::string> rows;  ///< the group's rows as a table of its own
};

struct Shard {
  std::size_t index = 0;
  std::size_t count = 1;
};

// 1. The command line.

Shard shardOf(const std::string& text) {
  const std::size_t slash = text.find('/');
  try {
    if (slash == std::string::npos) throw std::invalid_argument("");
    std::size_t end = 0;
    const unsigned long index = std::stoul(text.substr(0, slash), &end);
    if (end != slash) throw std::invalid_argument("");
    const unsigned long count = std::stoul(text.substr(slash + 1), &end);
    if (end != text.size() - slash - 1 || count < 1 || index >= count) throw std::invalid_argument("");
    return {index, count};
  } catch (const std::exception&) {
    throw BatchUsageError{"--shard needs K/M with 0 <= K < M (the K-th of M array tasks, counted from 0), not '" + text + "'"};
  }
}

void addOptions(CLI::App& app, BatchOptions& options) {
  PrewhitenRequest& prewhiten = options.settings.prewhiten;
  ColumnChoice& columns = options.settings.request.columns;
  app.set_help_flag();
  app.add_flag("-h,--help", options.help);
  app.add_option("DATA", options.paths);
  app.add_option("--list", options.list);
  app.add_option("--id-column", options.idColumn);
  app.add_option("--mode", options.mode)->check(CLI::IsMember({"prewhiten", "sweep"}));
  app.add_option("--out,-o", options.out);
  app.add_option("--jobs,-j", options.jobs)->check(CLI::Range(1u, 4096u));
  app.add_flag("--resume", options.resume);
  app.add_option("--shard", options.shard);
  app.add_option("--time", columns.time);
  app.add_option("--value", columns.value);
  app.add_option("--error", columns.error);
  app.add_flag("--no-weights", columns.noWeights);
  app.add_option("--observations", options.observations);
  app.add_option("--epoch", options.settings.request.epoch);
  addSetOptions(app, options.settings.request);
  addPrewhitenRequestOptions(app, prewhiten);
  app.add_option("--frequencies", options.settings.frequencies)->check(CLI::Range(1, 2147483647));
}

std::optional<std::size_t> observationsOf(const std::string& text) {
  if (text.empty() || text == "all") return std::nullopt;
  std::size_t end = 0;
  try {
    const unsigned long count = std::stoul(text, &end);
    if (end == text.size() && count >= 1) return count;
  } catch (const std::exception&) {
  }
  throw BatchUsageError{"--observations needs a whole number of at least 1 or 'all', not '" + text + "'"};
}

BatchOptions parseBatch(std::span<const std::string_view> arguments) {
  BatchOptions options;
  CLI::App app{"", std::string(PROGRAM_NAME) + " batch"};
  addOptions(app, options);
  if (const std::optional<std::string> refusal = parseRefusal(app, arguments)) throw BatchUsageError{*refusal};
  if (options.help) return options;
  options.settings.mode = options.mode == "sweep" ? BatchMode::Sweep : BatchMode::Prewhiten;
  options.settings.request.observations = observationsOf(options.observations);
  if (options.settings.mode == BatchMode::Sweep && options.settings.frequencies == 0) {
    throw BatchUsageError{"--mode sweep needs --frequencies NF, the dialogue's number of trial frequencies"};
  }
  if (options.paths.empty() && options.list.empty()) throw BatchUsageError{"no series: name data files, or --list FILE"};
  if (!options.idColumn.empty() && (options.paths.size() + (options.list.empty() ? 0 : 1)) != 1) {
    throw BatchUsageError{"--id-column takes one table holding every series"};
  }
  if (options.resume && (options.out.empty() || options.out == "-")) throw BatchUsageError{"--resume needs --out FILE"};
  if (options.settings.prewhiten.fmax && *options.settings.prewhiten.fmax <= options.settings.prewhiten.fmin) {
    throw BatchUsageError{"--fmax must lie above --fmin"};
  }
  return options;
}

// 2. The series: the files named, one a line of the list, or the ids of one table.

std::vector<std::string> listedPaths(const std::string& list) {
  std::vector<std::string> paths;
  std::istringstream lines(inputBytes(list));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    paths.push_back(line);
  }
  return paths;
}

std::vector<BatchItem> batchItems(BatchOptions& options) {
  std::vector<std::string> paths = options.paths;
  if (!options.list.empty()) {
    const std::vector<std::string> listed = listedPaths(options.list);
    paths.insert(paths.end(), listed.begin(), listed.end());
  }
  std::vector<BatchItem> items;
  if (options.idColumn.empty()) {
    for (const std::string& path : paths) items.push_back({path, path, std::nullopt});
    return items;
  }
  // One table: each id's rows become a table of their own, without the id
  // column, so the column numbers given count as in the whole table.
  const std::string table = inputBytes(paths.front());
  const std::string name = inputName(paths.front());
  ColumnChoice& columns = options.settings.request.columns;
  columns = choiceWithoutColumn(columns, idColumnNumber(table, name, options.idColumn));
  for (TableGroup& group : groupTableRows(table, name, options.idColumn)) {
    items.push_back({group.id, "", std::move(group.text)});
  }
  return items;
}

std::vector<BatchItem> shardItems(std::vector<BatchItem> items, const Shard& shard) {
  std::vector<BatchItem> taken;
  for (std::size_t i = shard.index; i < items.size(); i += shard.count) taken.push_back(std::move(items[i]));
  return taken;
}

// 3. The table: a new one, or the one a stopped batch left, continued.

struct ResumedTable {
  std::map<std::string, std::size_t> summaries;  ///< whole series (each ends in a summary row), by id
  std::size_t failed = 0;
  std::size_t wholeSeries = 0;
  off_t wholeSize = 0;   ///< bytes up to the end of the last whole series
  bool hasHeader = false;
};

// The series the table already holds: every line up to the last summary row
// belongs to a whole series; what follows it (a series cut part-way) goes.
ResumedTable resumedTable(const std::string& path, const BatchSettings& settings, TableEncoding encoding) {
  ResumedTable table;
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return table;
  const std::string text = inputBytes(path);
  const std::string header = headerText(settings.mode, encoding);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (header.size() == line.size() + 1 && header.compare(0, line.size(), line) == 0) {
      table.hasHeader = true;
      if (table.wholeSize == 0) table.wholeSize = static_cast<off_t>(start);
      continue;
    }
    const std::optional<RowKey> key = rowKeyOf(settings.mode, encoding, line);
    if (!key) throw InputError(path + " is not a table of this batch: \"" + std::string(line.substr(0, 60)) + "\"");
    if (key->row != SUMMARY_ROW) continue;
    ++table.summaries[key->id];
    ++table.wholeSeries;
    if (key->status != STATUS_OK) ++table.failed;
    table.wholeSize = static_cast<off_t>(start);
  }
  return table;
}

std::vector<BatchItem> itemsNotInTable(std::vector<BatchItem> items, ResumedTable& table) {
  std::vector<BatchItem> left;
  for (BatchItem& item : items) {
    auto held = table.summaries.find(item.id);
    if (held != table.summaries.end() && held->second > 0) {
      --held->second;
      continue;
    }
    left.push_back(std::move(item));
  }
  return left;
}

// The table's descriptor, and where its last whole series ends.
class TableOutput {
 public:
  TableOutput(const std::string& path, off_t keep, bool resume) : path_(path.empty() || path == "-" ? "standard output" : path) {
    if (path.empty() || path == "-") {
      fd_ = STDOUT_FILENO;
      return;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC), 0666);
    if (fd_ < 0) throw OutputFailure{"cannot write " + path + ": " + std::strerror(errno)};
    struct stat status{};
    owned_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    closeAtEnd_ = true;
    if (resume && (::ftruncate(fd_, keep) != 0 || ::lseek(fd_, keep, SEEK_SET) < 0)) {
      throw OutputFailure{"cannot continue " + path + ": " + std::strerror(errno)};
    }
    size_ = resume ? keep : 0;
  }
  ~TableOutput() {
    if (closeAtEnd_) ::close(fd_);
  }
  TableOutput(const TableOutput&) = delete;
  TableOutput& operator=(const TableOutput&) = delete;

  struct OutputFailure {
    std::string message;
  };

  // Writes one series' lines whole, or cuts the file back to where they began.
  void write(const std::string& text) {
    const FileResult result = writeFully(fd_, text.data(), text.size());
    if (result.error == 0) {
      size_ += static_cast<off_t>(text.size());
      return;
    }
    // A cut that fails too leaves part of the series, which a resume drops.
    const bool cut = !owned_ || ::ftruncate(fd_, size_) == 0;
    throw OutputFailure{"cannot write " + path_ + ": " + std::strerror(result.error) +
                        (cut ? "" : "; it ends in part of a series, which --resume does again")};
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool owned_ = false;       // a regular file, cut back to whole series on a failed write
  bool closeAtEnd_ = false;  // opened here, not standard output
  off_t size_ = 0;
};

// 4. The work: workers take the series in order, one each at a time; the
// main thread writes each series' rows as soon as those before it are written.

struct Finished {
  std::string text;
  bool failed = false;
  bool ready = false;
};

class BatchRun {
 public:
  BatchRun(const std::vector<BatchItem>& items, const BatchSettings& settings, TableEncoding encoding, unsigned jobs)
      : items_(items), settings_(settings), encoding_(encoding), finished_(items.size()),
        ahead_(AHEAD_PER_WORKER * jobs) {
    // A worker the system refuses (no memory for its stack) leaves the
    // series to those that started; without any, the run cannot go on.
    try {
      for (unsigned k = 0; k < jobs; ++k) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (workers_.empty()) throw std::bad_alloc();
    }
  }
  ~BatchRun() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    roomForWork_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  /// Series i's lines once they are ready, or none after a tick.
  std::optional<Finished> take(std::size_t i) {
    std::unique_lock lock(mutex_);
    if (!seriesReady_.wait_for(lock, WAIT_TICK, [&] { return finished_[i].ready || failure_; })) return std::nullopt;
    // What a worker could not keep for itself ends the run here, on the main thread.
    if (failure_) std::rethrow_exception(failure_);
    Finished taken = std::move(finished_[i]);
    finished_[i] = Finished{};
    written_ = i + 1;
    lock.unlock();
    roomForWork_.notify_all();
    return taken;
  }

 private:
  // Nothing may leave a thread's function: what the series' own rows could
  // not hold (a shortage while writing them) is kept for the main thread.
  void work() noexcept {
    try {
      workOnSeries();
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stopping_ = true;
      }
      seriesReady_.notify_all();
      roomForWork_.notify_all();
    }
  }

  void workOnSeries() {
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
  // time; the analysis runs beside the others'.
  Finished analyse(const BatchItem& item) {
    std::vector<BatchRow> rows;
    try {
      science::DataSeries series;
      bool read = false;
      {
        std::lock_guard reading(readLock_);
        try {
          series = item.rows ? seriesFromBytes(*item.rows, item.id, settings_.request, discardedWarnings_).series
                             : readBatchSeries(item.path, settings_);
          read = true;
        } catch (const std::exception& error) {
          rows = {unreadRow(settings_, item.id, error.what())};
        }
        discardedWarnings_.str("");
      }
      if (read) rows = batchRowsForSeries(item.id, series, settings_);
    } catch (const std::exception& error) {
      rows = {unreadRow(settings_, item.id, error.what())};
    }
    Finished analysed;
    for (const BatchRow& row : rows) analysed.text += rowText(settings_.mode, encoding_, row);
    analysed.failed = !seriesSucceeded(rows);
    return analysed;
  }

  const std::vector<BatchItem>& items_;
  const BatchSettings& settings_;
  TableEncoding encoding_;
  std::vector<Finished> finished_;
  std::size_t ahead_;
  std::atomic<std::size_t> next_{0};
  std::size_t written_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first a worker threw
  std::mutex mutex_;
  std::mutex readLock_;
  std::ostringstream discardedWarnings_;
  std::condition_variable seriesReady_;
  std::condition_variable roomForWork_;
  std::vector<std::thread> workers_;
};

// "  340/1000 series, 2 failed, 0:14 left"
std::string progressText(std::size_t written, std::size_t total, std::size_t failed, int secondsLeft) {
  std::string text = "  " + std::to_string(written) + "/" + std::to_string(total) + " series";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed";
  if (secondsLeft >= 0) {
    const std::string seconds = std::to_string(100 + secondsLeft % 60).substr(1);
    text += ", " + std::to_string(secondsLeft / 60) + ":" + seconds + " left";
  }
  return text;
}

struct Tally {
  std::size_t written = 0;  ///< series whose lines are in the table, from this run
  std::size_t failed = 0;
};

// Writes every series' lines in order; a termination signal ends the run
// between two series, so the table holds whole series only.
Tally writeAll(BatchRun& run, std::size_t count, TableOutput& output, std::optional<ProgressLine>& progress) {
  const Clock::time_point start = Clock::now();
  Clock::time_point shown{};
  Tally tally;
  for (std::size_t i = 0; i < count;) {
    if (std::optional<Finished> finished = run.take(i)) {
      output.write(finished->text);
      if (finished->failed) ++tally.failed;
      tally.written = ++i;
    }
    if (interruptionPending() && progress) progress->erase();
    pollInterruption();
    const Clock::time_point now = Clock::now();
    if (progress && i < count && now - start >= std::chrono::seconds(1) && now - shown >= std::chrono::milliseconds(250)) {
      const double elapsed = std::chrono::duration<double>(now - start).count();
      const int left = secondsLeft(elapsed, static_cast<std::int64_t>(i), static_cast<std::int64_t>(count));
      progress->show(progressText(i, count, tally.failed, left));
      shown = now;
    }
  }
  if (progress) progress->erase();
  return tally;
}

}  // namespace

std::string_view batchUsage() {
  return "Usage: dftkit batch [DATA...] [--list FILE] [--id-column NAME] [--out FILE] [OPTIONS]\n"
         "Analyses many series in one call, each on one thread, J side by side, and\n"
         "writes one table: for each series a row per frequency found (the columns of\n"
         "prewhiten) and a summary row (id, n, span, status, message, epoch, zero point).\n"
         "A series that cannot be read or analysed gets its summary row, status failed,\n"
         "and the batch goes on. The table is the same whatever J, shard or resume.\n"
         "\n"
         "  DATA...              data files, tables or FITS light curves, one series each\n"
         "  --list FILE          also the paths in FILE, one a line ('#' lines skipped)\n"
         "  --id-column NAME     one table holding every series, told apart by column NAME\n"
         "  --mode M             prewhiten (default) or sweep (the dialogue's period and error;\n"
         "                       needs --frequencies NF)\n"
         "  -o, --out FILE       the table: JSON lines for .jsonl/.ndjson/.json, else CSV\n"
         "                       (default: CSV on standard output)\n"
         "  -j, --jobs J         series at once (default: the cores the process may use)\n"
         "  --resume             skip the series FILE already holds, and go on after them\n"
         "  --shard K/M          only every M-th series from the K-th (K from 0), for the\n"
         "                       K-th task of an array job of M; the tables concatenate\n"
         "  --time, --value, --error, --no-weights, --observations N|all, --epoch T,\n"
         "  --set C, --set-gap DAYS, --normalize U\n"
         "                       the input options of prewhiten, for every series; a series\n"
         "                       of sets has a row a set (s1, s2, ...) before its summary\n"
         "  --count, --snr, --box, --fmin, --fmax, --oversample, --resolution, --mc, --seed\n"
         "                       the options of prewhiten\n"
         "  --frequencies NF     for --mode sweep\n"
         "  -h, --help           this text\n"
         "\n"
         "On a terminal a progress line with the time left is shown on standard error.\n"
         "Exit status: 0 when every series was analysed, 1 when some failed or the table\n"
         "could not be written, 2 for a command line dftkit cannot run.\n";
}

int runBatchCommand(std::span<const std::string_view> arguments) {
  BatchOptions options;
  std::vector<BatchItem> items;
  try {
    options = parseBatch(arguments);
    if (options.help) {
      std::cout << batchUsage() << std::flush;
      return std::cout ? EXIT_DONE : EXIT_SOME_FAILED;
    }
    items = batchItems(options);
    if (!options.shard.empty()) items = shardItems(std::move(items), shardOf(options.shard));
  } catch (const BatchUsageError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.message << "\nTry '" << PROGRAM_NAME << " batch --help'.\n";
    return EXIT_USAGE;
  } catch (const InputError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.what() << "\n";
    return EXIT_SOME_FAILED;
  }
  for (const BatchItem& item : items) {
    if (!options.out.empty() && !item.path.empty() && sameFile(item.path, options.out)) {
      std::cerr << PROGRAM_NAME << ": the table " << options.out << " would replace the series " << item.path << "\n";
      return EXIT_USAGE;
    }
  }
  // A termination signal ends the run between two series, as killed by it.
  prepareProcess();
  const TableEncoding encoding = encodingFor(options.out);
  try {
    ResumedTable resumed;
    if (options.resume) {
      resumed = resumedTable(options.out, options.settings, encoding);
      items = itemsNotInTable(std::move(items), resumed);
    }
    TableOutput output(options.out, resumed.wholeSize, options.resume);
    if (!resumed.hasHeader) output.write(headerText(options.settings.mode, encoding));
    const unsigned jobs = options.jobs > 0 ? options.jobs : static_cast<unsigned>(usableCores());
    std::optional<ProgressLine> progress;
    if (isTerminal(STDERR_FILENO)) progress.emplace(STDERR_FILENO, 1);
    Tally tally;
    {
      BatchRun run(items, options.settings, encoding, static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(items.size(), 1))));
      tally = writeAll(run, items.size(), output, progress);
    }
    const std::size_t failed = tally.failed + resumed.failed;
    if (failed > 0) {
      std::cerr << PROGRAM_NAME << ": " << failed << " of " << tally.written + resumed.wholeSeries
                << " series failed; their rows say why\n";
    }
    return failed > 0 ? EXIT_SOME_FAILED : EXIT_DONE;
  } catch (const TableOutput::OutputFailure& failure) {
    std::cerr << PROGRAM_NAME << ": " << failure.message << "\n";
  } catch (const InputError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.what() << "\n";
  } catch (const std::bad_alloc&) {
    // From the main thread or handed over by a worker; the rows written so
    // far are whole.
    std::cerr << std::flush;
    reportMemoryShortage();
  }
  return EXIT_SOME_FAILED;
}

}  // namespace dft::kit
