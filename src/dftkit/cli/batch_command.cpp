#include "dftkit/cli/batch_command.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sweep_plan.h"
#include "dftkit/cli/batch_options_record.h"
#include "dftkit/cli/batch_progress.h"
#include "dftkit/cli/batch_run.h"
#include "dftkit/cli/batch_table_file.h"
#include "dftkit/cli/command_line.h"
#include "dftkit/io/checked_number.h"
#include "dftkit/io/file_identity.h"
#include "dftkit/io/input_bytes.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/memory_shortage.h"
#include "dftkit/io/program_name.h"
#include "dftkit/io/table_groups.h"
#include "dftkit/report/batch_series.h"
#include "recordio/process_start.h"
#include "runtime/interruption.h"
#include "runtime/terminal.h"

namespace dft::kit {
namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// More threads than any machine has cores would only share them.
constexpr std::uint64_t MOST_JOBS = 4096;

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
  std::string format;  ///< empty: the one --out's extension names, else CSV
  unsigned jobs = 0;
  bool resume = false;
  bool retryFailed = false;
  std::string shard;
  std::string observations;
  BatchSettings settings;
  OptionsRecord record;  ///< the options that shape the rows, as the table records them
};

struct Shard {
  std::size_t index = 0;
  std::size_t count = 1;
};

// 1. The command line.

Shard shardOf(const std::string& text) {
  const std::size_t slash = text.find('/');
  const std::string_view whole(text);
  const std::optional<std::uint64_t> index = decimalValue(whole.substr(0, slash));
  const std::optional<std::uint64_t> count =
      slash == std::string::npos ? std::nullopt : decimalValue(whole.substr(slash + 1));
  if (index && count && *index < *count) return {*index, *count};
  throw BatchUsageError{"--shard needs K/M with 0 <= K < M (the K-th of M array tasks, counted from 0), not '" + text + "'"};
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
  app.add_option("-o,--output,--out", options.out);
  takeOnlyNames(*app.add_option("--format", options.format), {"csv", "jsonl", "json"}, {"csv", "jsonl", "json"});
  app.add_option("--jobs,-j", options.jobs)->check(wholeAtLeast(1, MOST_JOBS));
  app.add_flag("--resume", options.resume);
  app.add_flag("--retry-failed", options.retryFailed);
  app.add_option("--shard", options.shard);
  app.add_option("--time", columns.time);
  app.add_option("--value", columns.value);
  app.add_option("--error", columns.error);
  app.add_flag("--no-weights", columns.noWeights);
  app.add_option("--observations", options.observations);
  app.add_option("--epoch", options.settings.request.epoch);
  addSetOptions(app, options.settings.request);
  addPrewhitenRequestOptions(app, prewhiten);
  app.add_option("--frequencies", options.settings.frequencies)->check(wholeAtLeast(1, std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::size_t> observationsOf(const std::string& text) {
  if (text.empty() || text == "all") return std::nullopt;
  try {
    return wholeNumber(text, 1);
  } catch (const NumberTextError&) {
    throw BatchUsageError{"--observations needs a whole number of at least 1 or 'all', not '" + text + "'"};
  }
}

// The format asked for, or the one the table's name stands for; a name
// that stands for another than the one asked for is refused, not obeyed.
TableEncoding tableEncoding(const BatchOptions& options) {
  const bool named = !options.out.empty() && options.out != "-";
  const std::optional<TableEncoding> extension = named ? encodingFor(options.out) : std::nullopt;
  if (options.format.empty()) return extension.value_or(TableEncoding::Csv);
  const TableEncoding asked = *encodingNamed(options.format);
  if (extension && *extension != asked) {
    throw BatchUsageError{"--format " + options.format + " but the name " + options.out +
                          " stands for another format; name the file to match, or leave --format out"};
  }
  return asked;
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
  if (options.retryFailed && !options.resume) throw BatchUsageError{"--retry-failed goes with --resume"};
  if (tableEncoding(options) == TableEncoding::JsonDocument && options.resume) {
    throw BatchUsageError{"--resume cannot continue one JSON document; write JSON Lines (--format jsonl) to resume"};
  }
  if (options.settings.prewhiten.fmax && *options.settings.prewhiten.fmax <= options.settings.prewhiten.fmin) {
    throw BatchUsageError{"--fmax must lie above --fmin"};
  }
  options.record = batchOptionsRecord(options.settings, options.idColumn);
  return options;
}

// 2. The series: the files named, one a line of the list, or the ids of one table.

// A series named in a list, as the id the list gives it and the path it is
// read from: a relative path is taken from the list's own directory, so
// that a list and its files can move together and a run from cron finds them.
struct ListedPath {
  std::string id;
  std::string path;
  std::string listDirectory;  ///< the directory `path` was taken from; empty: as given
};

std::vector<ListedPath> listedPaths(const std::string& list) {
  const std::filesystem::path directory =
      list == STANDARD_INPUT ? std::filesystem::path() : std::filesystem::path(list).parent_path();
  // The directory as a user would look for it: absolute, without "." steps.
  std::error_code unknown;
  std::filesystem::path looked =
      std::filesystem::absolute(directory.empty() ? std::filesystem::path(".") : directory, unknown).lexically_normal();
  if (!looked.has_filename()) looked = looked.parent_path();
  std::vector<ListedPath> paths;
  std::istringstream lines(inputBytes(list));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const bool relative = list != STANDARD_INPUT && std::filesystem::path(line).is_relative();
    paths.push_back({line, directory.empty() ? line : (directory / line).string(),
                     relative ? looked.string() : std::string()});
  }
  return paths;
}

// Every series' path: those named, then those of the list.
std::vector<ListedPath> seriesPaths(const BatchOptions& options) {
  std::vector<ListedPath> paths;
  for (const std::string& path : options.paths) paths.push_back({path, path, ""});
  if (!options.list.empty()) {
    const std::vector<ListedPath> listed = listedPaths(options.list);
    paths.insert(paths.end(), listed.begin(), listed.end());
  }
  return paths;
}

// The table may be none of the files the batch reads: the series, the
// list, or the one table an --id-column batch takes apart.
void refuseTableOverInput(const BatchOptions& options, const std::vector<ListedPath>& paths) {
  std::vector<NamedFile> inputs;
  const std::string role = options.idColumn.empty() ? "a series" : "the --id-column table";
  for (const ListedPath& path : paths) inputs.push_back({role, path.path});
  if (!options.list.empty()) inputs.push_back({"the --list file", options.list});
  const NamedFile outputs[] = {{"-o", options.out}};
  if (const std::optional<std::string> refusal = outputOverInput(inputs, outputs)) {
    throw BatchUsageError{*refusal + "; name another file"};
  }
}

std::vector<BatchItem> batchItems(BatchOptions& options, const std::vector<ListedPath>& paths) {
  std::vector<BatchItem> items;
  if (options.idColumn.empty()) {
    for (const ListedPath& path : paths) items.push_back({path.id, path.path, std::nullopt, path.listDirectory});
    return items;
  }
  // One table: each id's rows become a table of their own, without the id
  // column, so the column numbers given count as in the whole table.
  const std::string table = inputBytes(paths.front().path);
  const std::string name = inputName(paths.front().path);
  ColumnChoice& columns = options.settings.request.columns;
  columns = choiceWithoutColumn(columns, idColumnNumber(table, name, options.idColumn));
  for (TableGroup& group : groupTableRows(table, name, options.idColumn)) {
    items.push_back({group.id, "", std::move(group.text), ""});
  }
  return items;
}

std::vector<BatchItem> shardItems(std::vector<BatchItem> items, const Shard& shard) {
  std::vector<BatchItem> taken;
  for (std::size_t i = shard.index; i < items.size(); i += shard.count) taken.push_back(std::move(items[i]));
  return taken;
}

// 3. The table: a new one, or the one a stopped batch left, continued.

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

// A table goes on only with the options it was begun with: rows of two
// settings in one table would read as one batch's.
void refuseOtherOptions(const std::string& text, const std::string& path, TableEncoding encoding,
                        const OptionsRecord& options) {
  if (text.empty()) return;  // begun afresh
  const std::optional<OptionsRecord> recorded = recordedOptions(text, encoding);
  if (!recorded) {
    throw TableFailure{path + " holds no record of the options it was made with; --resume goes on only with a table it can check",
                       EXIT_USAGE};
  }
  if (const std::optional<std::string> difference = optionsDifference(*recorded, options)) {
    throw TableFailure{path + " was made with other options: " + *difference +
                           "; resume it with the options it was made with, or write a new table",
                       EXIT_USAGE};
  }
}

// 4. The run: the series written in order, with fewer jobs after a shortage.

struct Tally {
  std::size_t written = 0;  ///< series whose lines are in the table, from this run
  std::size_t failed = 0;
};

// Writes every series' lines in order; a termination signal ends the run
// between two series, so the table holds whole series only. A series taken
// after the signal came is left to a resume: its work may have met the signal.
// A shortage runs the series not yet written again with half the jobs, down
// to one; with one, it ends the batch as std::bad_alloc.
Tally writeAll(const std::vector<BatchItem>& items, const RunSettings& settings, unsigned jobs, BatchTableFile& output,
               std::optional<BatchProgress>& progress) {
  Tally tally;
  for (std::size_t i = 0; i < items.size();) {
    bool shortage = false;
    {
      BatchRun run(items, i, settings, jobs);
      while (i < items.size() && !shortage) {
        BatchRun::Taken taken = run.take(i);
        if (interruptionPending() && progress) progress->erase();
        pollInterruption();
        if (taken.finished) {
          const std::string& text = taken.finished->text;
          output.write(settings.encoding == TableEncoding::JsonDocument ? documentRows(text, i == 0) : text);
          if (taken.finished->failed) ++tally.failed;
          tally.written = ++i;
        }
        shortage = taken.shortage;
        if (progress && !shortage) progress->update(i, tally.failed);
      }
    }
    if (!shortage) break;
    if (jobs == 1) throw std::bad_alloc();
    const unsigned fewer = jobs / 2;
    if (progress) progress->erase();
    std::cerr << PROGRAM_NAME << ": short of memory with " << jobs << " series at once; going on with " << fewer
              << std::endl;
    jobs = fewer;
  }
  if (progress) progress->erase();
  return tally;
}

}  // namespace

std::string_view batchUsage() {
  return "Usage: dftkit batch [DATA...] [--list FILE] [--id-column NAME] [-o FILE] [OPTIONS]\n"
         "Analyses many series in one call, each on one thread, J side by side, and\n"
         "writes one table: for each series a row per frequency found (the columns of\n"
         "prewhiten) and a summary row (id, n, span, status, message, epoch, zero point).\n"
         "A series that cannot be read or analysed gets its summary row, status failed,\n"
         "and the batch goes on. The table is the same whatever J, shard or resume.\n"
         "\n"
         "  DATA...              data files, tables or FITS light curves, one series each\n"
         "  --list FILE          also the paths in FILE, one a line ('#' lines skipped); a\n"
         "                       relative path is taken from FILE's directory\n"
         "  --id-column NAME     one table holding every series, told apart by column NAME\n"
         "  --mode M             prewhiten (default) or sweep (the dialogue's period and error;\n"
         "                       needs --frequencies NF)\n"
         "  -o, --output FILE    the table, never one of the inputs (--out FILE is the same;\n"
         "                       default: standard output)\n"
         "  --format F           csv, jsonl (JSON Lines, one object a line) or json (one JSON\n"
         "                       document); default: what FILE's extension names (.csv,\n"
         "                       .jsonl, .ndjson, .json, in any case), else csv\n"
         "  -j, --jobs J         series at once (default: the cores the process may use)\n"
         "  --resume             skip the series FILE already holds, and go on after them\n"
         "                       (only with the options FILE was begun with)\n"
         "  --retry-failed       with --resume: run the series FILE holds as failed again\n"
         "  --shard K/M          only every M-th series from the K-th (K from 0), for the\n"
         "                       K-th task of an array job of M; the tables concatenate\n"
         "  --time, --value, --error, --no-weights, --observations N|all, --epoch T,\n"
         "  --set C, --set-gap DAYS, --normalize U\n"
         "                       the input options of prewhiten, for every series; a series\n"
         "                       of sets has a row a set (s1, s2, ...) before its summary; in\n"
         "                       sweep mode the epoch is subtracted before the times become\n"
         "                       the dialogue's 32-bit floats\n"
         "  --count, --snr, --fap, --allow-unresolved, --box, --fmin, --fmax, --oversample,\n"
         "  --resolution, --mc, --seed\n"
         "                       the options of prewhiten\n"
         "  --frequencies NF     for --mode sweep\n"
         "  -h, --help           this text\n"
         "\n"
         "The table's first line records the options that shape its rows. While a\n"
         "batch writes FILE it holds it locked: a second batch on it is refused. Short\n"
         "of memory, the batch runs the series again with half the jobs, down to one.\n"
         "On a terminal a progress line with the time left is shown on standard error.\n"
         "Exit status: 0 when every series was analysed, 1 when some failed, the table\n"
         "could not be written (or another batch writes it) or memory ran short at one\n"
         "job; 2 for a command line dftkit cannot run, or a --resume with other options.\n";
}

int runBatchCommand(std::span<const std::string_view> arguments, bool outputClosed) {
  BatchOptions options;
  std::vector<BatchItem> items;
  try {
    options = parseBatch(arguments);
    if (options.help) {
      std::cout << batchUsage() << std::flush;
      return std::cout ? EXIT_DONE : EXIT_SOME_FAILED;
    }
    const std::vector<ListedPath> paths = seriesPaths(options);
    refuseTableOverInput(options, paths);
    items = batchItems(options, paths);
    if (!options.shard.empty()) items = shardItems(std::move(items), shardOf(options.shard));
  } catch (const BatchUsageError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.message << "\nTry '" << PROGRAM_NAME << " batch --help'.\n";
    return EXIT_USAGE;
  } catch (const InputError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.what() << "\n";
    return EXIT_SOME_FAILED;
  }
  const bool toStandardOutput = options.out.empty() || options.out == "-";
  if (outputClosed && toStandardOutput) {
    std::cerr << PROGRAM_NAME << ": standard output is closed: the table has nowhere to go\n";
    return EXIT_SOME_FAILED;
  }
  // A termination signal ends the run between two series, as killed by it.
  prepareProcess();
  const TableEncoding encoding = tableEncoding(options);
  try {
    BatchTableFile output(options.out, options.resume);
    ResumedTable resumed;
    if (options.resume) {
      const std::string text = output.text();
      refuseOtherOptions(text, options.out, encoding, options.record);
      resumed = resumedTable(text, options.out, options.settings.mode, encoding, options.retryFailed);
      items = itemsNotInTable(std::move(items), resumed);
      output.continueAfter(resumed);
    }
    if (!resumed.options) output.write(withLineEnds(optionsLine(options.record, encoding), resumed.lineEnd));
    if (!resumed.hasHeader) output.write(withLineEnds(headerText(options.settings.mode, encoding), resumed.lineEnd));
    const unsigned jobs = options.jobs > 0 ? options.jobs : static_cast<unsigned>(usableCores());
    std::optional<BatchProgress> progress;
    if (isTerminal(STDERR_FILENO)) {
      progress.emplace(STDERR_FILENO, items.size(), progressClockStep(std::getenv("DFTKIT_PROGRESS_CLOCK_STEP")));
    }
    const RunSettings run{options.settings, encoding, resumed.lineEnd,
                          shortageAboveJobs(std::getenv("DFTKIT_SHORTAGE_ABOVE_JOBS"))};
    const Tally tally = writeAll(items, run, static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(items.size(), 1))),
                                 output, progress);
    if (encoding == TableEncoding::JsonDocument) output.write(std::string(DOCUMENT_END));
    const std::size_t failed = tally.failed + resumed.failed;
    if (failed > 0) {
      std::cerr << PROGRAM_NAME << ": " << failed << " of " << tally.written + resumed.wholeSeries
                << " series failed; their rows say why\n";
    }
    return failed > 0 ? EXIT_SOME_FAILED : EXIT_DONE;
  } catch (const TableFailure& failure) {
    std::cerr << PROGRAM_NAME << ": " << failure.message << "\n";
    return failure.status;
  } catch (const InputError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.what() << "\n";
  } catch (const std::bad_alloc&) {
    // From the main thread or handed over by a worker at one job; the rows
    // written so far are whole, and none says a series failed for it.
    std::cerr << std::flush;
    reportMemoryShortage();
  }
  return EXIT_SOME_FAILED;
}

}  // namespace dft::kit
