// The file a batch writes its table to: locked while the batch writes it,
// written one whole series at a time, and, for a resume, read back to learn
// which series it holds.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dftkit/cli/batch_options_record.h"
#include "dftkit/report/batch_table.h"

namespace dft::kit {

/// What a table left by an earlier batch holds.
struct ResumedTable {
  std::map<std::string, std::size_t> summaries;  ///< whole series kept (each ends in a summary row), by id
  std::size_t wholeSeries = 0;                   ///< of them
  std::size_t failed = 0;                        ///< of them, failed ones
  std::size_t retried = 0;                       ///< failed series whose rows were dropped, to run again
  std::optional<OptionsRecord> options;          ///< the record of its first line
  bool hasHeader = false;
  std::string lineEnd = "\n";  ///< "\r\n" for a table whose lines end so
  std::string kept;            ///< the lines kept: every whole series, less those retried
  bool keptIsPrefix = true;    ///< `kept` is the file's beginning: the rest is cut, not rewritten
};

/// The options record of a table's first line; none when the first line is
/// no record (or the table is empty).
std::optional<OptionsRecord> recordedOptions(const std::string& text, TableEncoding encoding);

/// Reads the text of a table this batch wrote (`name` for messages). Every
/// record up to the last summary row belongs to a whole series; what follows
/// (a series cut part-way) goes. A CSV record may span lines inside quotes
/// (an id holding a line end). With `retryFailed` the rows of failed series
/// go too, and those series count as not done. Throws InputError for a line
/// that is no row of this table.
ResumedTable resumedTable(const std::string& text, const std::string& name, BatchMode mode, TableEncoding encoding,
                          bool retryFailed);

/// The row texts of rowText with every line end made `lineEnd`, as a table
/// turned to CR LF has them, inside a quoted id too:
/// withLineEnds("a,1\nb,\"x\ny\"\n", "\r\n") == "a,1\r\nb,\"x\r\ny\"\r\n".
std::string withLineEnds(std::string rows, std::string_view lineEnd);

/// The failure of the table's file: the message, and the exit status it ends the batch with.
struct TableFailure {
  std::string message;
  int status = 1;
};

/// The table's descriptor, locked against a second batch while this one
/// writes (flock, exclusive). Standard output ("-" or "") is neither opened
/// nor locked.
class BatchTableFile {
 public:
  /// Opens `path`, creating it; locks it, or throws TableFailure (status 1)
  /// when another batch holds it: "another batch is writing the table t.csv".
  /// A new table (not `resume`) is emptied once it is locked.
  BatchTableFile(const std::string& path, bool resume);
  ~BatchTableFile();
  BatchTableFile(const BatchTableFile&) = delete;
  BatchTableFile& operator=(const BatchTableFile&) = delete;

  /// What the file holds now (for a resume).
  std::string text() const;

  /// Goes on after `table.kept`: the rest is cut off, or, when the kept
  /// lines are not the file's beginning, the file is replaced by them whole
  /// (built beside it and renamed over it, still locked), so that no ending
  /// leaves it half rewritten.
  void continueAfter(const ResumedTable& table);

  /// Writes one series' lines whole, or cuts the file back to where they began.
  void write(const std::string& text);

 private:
  std::string path_;
  std::string shownName_;
  int fd_ = -1;
  int lockedFd_ = -1;        // the first file's, kept locked when it is replaced
  bool owned_ = false;       // a regular file, cut back to whole series on a failed write
  bool closeAtEnd_ = false;  // opened here, not standard output
  off_t size_ = 0;
};

}  // namespace dft::kit
