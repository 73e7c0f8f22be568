#include "dftkit/cli/batch_table_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dftkit/io/input_error.h"
#include "dftkit/io/output_error.h"
#include "dftkit/io/temporary_file.h"
#include "runtime/file_system.h"

namespace dft::kit {
namespace {

// The end of the record that begins at `start`: its '\n', outside quotes for
// CSV; npos when the text ends first (a record cut short).
std::size_t recordEnd(const std::string& text, std::size_t start, TableEncoding encoding) {
  if (encoding == TableEncoding::JsonLines) return text.find('\n', start);
  bool quoted = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '\n' && !quoted) return i;
  }
  return std::string::npos;
}

// A table whose lines were turned to CR LF holds a CR LF inside a quoted id
// too: the record as written, with plain line ends.
std::string plainRecord(std::string_view record, bool crlf) {
  std::string plain(record);
  if (!plain.empty() && plain.back() == '\r') plain.pop_back();
  if (!crlf) return plain;
  std::string joined;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') continue;
    joined += plain[i];
  }
  return joined;
}

}  // namespace

std::optional<OptionsRecord> recordedOptions(const std::string& text, TableEncoding encoding) {
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return std::nullopt;
  return optionsOfLine(plainRecord(std::string_view(text).substr(0, end), false), encoding);
}

ResumedTable resumedTable(const std::string& text, const std::string& name, BatchMode mode, TableEncoding encoding,
                          bool retryFailed) {
  ResumedTable table;
  const std::string header = headerText(mode, encoding);
  const std::size_t firstEnd = text.find('\n');
  const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
  if (crlf) table.lineEnd = "\r\n";
  std::size_t seriesStart = 0;  // where the lines of the series under way begin
  std::string kept;
  bool first = true;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = recordEnd(text, start, encoding);
    if (end == std::string::npos) break;
    const std::string_view raw(text.data() + start, end + 1 - start);
    const std::string record = plainRecord(raw.substr(0, raw.size() - 1), crlf);
    const std::size_t next = end + 1;
    const bool wasFirst = first;
    first = false;
    if (wasFirst && (table.options = optionsOfLine(record, encoding))) {
      kept += raw;
      seriesStart = start = next;
      continue;
    }
    if (record + "\n" == header) {
      table.hasHeader = true;
      // Between two series it is kept as it stands; inside one, with it.
      if (start == seriesStart) {
        kept += raw;
        seriesStart = next;
      }
      start = next;
      continue;
    }
    const std::optional<RowKey> key = rowKeyOf(mode, encoding, record);
    if (!key) throw InputError(name + " is not a table of this batch: \"" + record.substr(0, 60) + "\"");
    start = next;
    if (key->row != SUMMARY_ROW) continue;
    const std::string_view series(text.data() + seriesStart, next - seriesStart);
    if (key->status != STATUS_OK && retryFailed) {
      ++table.retried;
      table.keptIsPrefix = false;
    } else {
      kept += series;
      ++table.summaries[key->id];
      ++table.wholeSeries;
      if (key->status != STATUS_OK) ++table.failed;
    }
    seriesStart = next;
  }
  table.kept = std::move(kept);
  return table;
}

std::string withLineEnds(std::string rows, std::string_view lineEnd) {
  if (lineEnd == "\n") return rows;
  std::string ended;
  for (char c : rows) {
    if (c == '\n') {
      ended += lineEnd;
    } else {
      ended += c;
    }
  }
  return ended;
}

BatchTableFile::BatchTableFile(const std::string& path, bool resume)
    : path_(path), shownName_(path.empty() || path == "-" ? "standard output" : path) {
  if (path.empty() || path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  // Not emptied on opening: the table another batch writes stays as it is.
  fd_ = ::open(path.c_str(), (resume ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw TableFailure{"cannot write " + path + ": " + std::strerror(errno)};
  closeAtEnd_ = true;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    throw TableFailure{"another batch is writing the table " + path + "; this one leaves it to that one"};
  }
  struct stat status{};
  owned_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  if (owned_ && !resume && ::ftruncate(fd_, 0) != 0) {
    throw TableFailure{"cannot write " + path + ": " + std::strerror(errno)};
  }
}

BatchTableFile::~BatchTableFile() {
  if (closeAtEnd_) ::close(fd_);
  if (lockedFd_ >= 0) ::close(lockedFd_);
}

std::string BatchTableFile::text() const {
  std::string bytes;
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd_, block, sizeof block, at);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw TableFailure{"cannot read " + shownName_ + ": " + std::strerror(errno)};
    }
    bytes.append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

void BatchTableFile::continueAfter(const ResumedTable& table) {
  const off_t keep = static_cast<off_t>(table.kept.size());
  if (table.keptIsPrefix) {
    if (::ftruncate(fd_, keep) != 0 || ::lseek(fd_, keep, SEEK_SET) < 0) {
      throw TableFailure{"cannot continue " + shownName_ + ": " + std::strerror(errno)};
    }
    size_ = keep;
    return;
  }
  int replacement = -1;
  try {
    TemporaryFile temporary(path_, path_);
    const FileResult written = writeFully(temporary.descriptor(), table.kept.data(), table.kept.size());
    // The new file is locked before it takes the name, and stays so through
    // its own descriptor once the temporary's is closed.
    replacement = ::dup(temporary.descriptor());
    if (written.error != 0 || replacement < 0 || ::flock(replacement, LOCK_EX | LOCK_NB) != 0) {
      throw TableFailure{"cannot rewrite " + shownName_ + ": " + std::strerror(written.error != 0 ? written.error : errno)};
    }
    if (const int error = temporary.closeAndRenameOver(path_); error != 0) {
      throw TableFailure{"cannot rewrite " + shownName_ + ": " + std::strerror(error)};
    }
  } catch (const OutputError& error) {
    if (replacement >= 0) ::close(replacement);
    throw TableFailure{error.what()};
  } catch (...) {
    if (replacement >= 0) ::close(replacement);
    throw;
  }
  // The old file stays open and locked to the end, so that a batch which
  // opened it before the rename is refused all the same.
  lockedFd_ = fd_;
  fd_ = replacement;
  if (::lseek(fd_, keep, SEEK_SET) < 0) throw TableFailure{"cannot continue " + shownName_ + ": " + std::strerror(errno)};
  size_ = keep;
}

void BatchTableFile::write(const std::string& text) {
  const FileResult result = writeFully(fd_, text.data(), text.size());
  if (result.error == 0) {
    size_ += static_cast<off_t>(text.size());
    return;
  }
  // A cut that fails too leaves part of the series, which a resume drops.
  const bool cut = !owned_ || ::ftruncate(fd_, size_) == 0;
  throw TableFailure{"cannot write " + shownName_ + ": " + std::strerror(result.error) +
                     (cut ? "" : "; it ends in part of a series, which --resume does again")};
}

}  // namespace dft::kit
