#include "dftkit/io/real_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "dftkit/io/input_bytes.h"
#include "dftkit/io/program_name.h"
#include "dftkit/io/quoted_text.h"
#include "dftkit/io/run_end_trap.h"
#include "recordio/end_padding.h"
#include "recordio/field_formatter.h"
#include "recordio/free_form_reader.h"

namespace dft::kit {
namespace {

// Thrown by the source when the text is used up in the middle of a read.
struct TextEnded {};

// As a text unit reads a file: a run of Ctrl-Z and NUL bytes at the very end is
// no part of the text, and a last record without LF reads as if it had one.
// `unended` tells whether that last record holds more than blanks.
std::string asRecords(std::string text, bool& unended) {
  text.resize(unpaddedLength(text));
  unended = false;
  if (!text.empty() && text.back() != '\n') {
    const std::size_t lineStart = text.find_last_of('\n') + 1;  // npos + 1 == 0
    const std::size_t first = text.find_first_not_of(" \t\r", lineStart);
    unended = first != std::string::npos && text[first] != '#';  // a comment is no record
    text += '\n';
  }
  return text;
}

// A regular file handed over a block at a time, by the same end rules as
// asRecords, found before the first block from the file's tail: where its
// text ends before the padding, and how its last line ends.
class FileBlocks {
 public:
  static constexpr std::size_t BLOCK = 1 << 20;

  FileBlocks(const InputFile& file, const std::string& name) : file_(file), name_(name) { findTextEnd(); }

  bool unended() const { return unended_; }

  // Appends the next block to `text`; false when the text is all given.
  bool append(std::string& text) {
    if (offset_ == textLength_) {
      if (lineEndAdded_) return false;
      lineEndAdded_ = true;
      if (textLength_ > 0 && !endsInLineEnd_) text += '\n';
      return true;
    }
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, textLength_ - offset_));
    const std::size_t old = text.size();
    text.resize(old + size);
    readAt(text.data() + old, size, offset_);
    offset_ += size;
    return true;
  }

 private:
  void readAt(char* into, std::size_t size, std::uint64_t at) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(file_.descriptor(), into + done, size - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw InputError("cannot read " + name_ + ": " + (got < 0 ? std::strerror(errno) : "it shrank while read"));
      done += static_cast<std::size_t>(got);
    }
  }

  // 1. Back over the padding from the end; 2. whether the last line has its
  // LF, and if not whether it holds more than blanks.
  void findTextEnd() {
    std::string block;
    std::uint64_t end = file_.size();
    const auto byteBefore = [&](std::uint64_t at) {
      const std::uint64_t start = at >= BLOCK ? at - BLOCK : 0;
      if (block.empty() || at <= blockStart_ || at > blockStart_ + block.size()) {
        block.resize(static_cast<std::size_t>(at - start));
        readAt(block.data(), block.size(), start);
        blockStart_ = start;
      }
      return static_cast<unsigned char>(block[static_cast<std::size_t>(at - 1 - blockStart_)]);
    };
    while (end > 0 && isEndPadding(byteBefore(end))) --end;
    textLength_ = end;
    endsInLineEnd_ = end == 0 || byteBefore(end) == '\n';
    // The last line's first byte that is no blank: none, or a comment's "#",
    // leaves no record unended.
    unsigned char first = ' ';
    for (std::uint64_t at = end; !endsInLineEnd_ && at > 0 && byteBefore(at) != '\n'; --at) {
      const unsigned char byte = byteBefore(at);
      if (byte != ' ' && byte != '\t' && byte != '\r') first = byte;
    }
    unended_ = first != ' ' && first != '#';
  }

  const InputFile& file_;
  std::string name_;
  std::uint64_t textLength_ = 0, offset_ = 0, blockStart_ = 0;
  bool endsInLineEnd_ = true, unended_ = false, lineEndAdded_ = false;
};

// The text handed to the program's reader byte by byte: whole in memory, or
// a block of a file at a time, keeping from the start of the record being
// read so that a failure can show its line. Its end is not a failure report
// but an exception dftkit turns into its own message, and it knows which line
// any kept position lies on.
class TextSource : public RecordSource {
 public:
  TextSource(std::string text, std::string_view name) : text_(std::move(text)), name_(name) { setWindowAt(0); }
  TextSource(FileBlocks& blocks, std::string_view name) : name_(name), blocks_(&blocks) { setWindowAt(0); }

  std::string_view sourceName() const override { return name_; }

  // Counted from the start of the text.
  std::size_t position() const { return base_ + static_cast<std::size_t>(cursor() - begin()); }

  // The bytes from here on are kept until the next mark.
  void markRecordStart() { keep_ = position(); }

  // Only blanks, TABs and record ends are left.
  bool exhausted() {
    for (std::size_t at = position() - base_;; ++at) {
      while (at == text_.size()) {
        const std::size_t absolute = base_ + at;
        if (!more()) return true;
        at = absolute - base_;
      }
      const char c = text_[at];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
  }

  // The line, counted from 1, that holds the kept byte at `offset`.
  std::size_t lineAt(std::size_t offset) const {
    return 1 + linesBefore_ +
           static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset - base_), '\n'));
  }

  // The line from the cursor to its LF, all of it made ready first; valid
  // until the source moves.
  std::string_view restOfLine() {
    for (;;) {
      const std::size_t at = position() - base_;
      const std::size_t end = text_.find('\n', at);
      if (end != std::string::npos) return std::string_view(text_).substr(at, end - at);
      if (!more()) return std::string_view(text_).substr(at);
    }
  }

  // The text of the line that holds the kept byte at `offset`, without its end.
  std::string_view lineText(std::size_t offset) const {
    const std::string_view all(text_);
    const std::size_t relative = offset - base_;
    const std::size_t start = relative == 0 ? 0 : all.rfind('\n', relative - 1) + 1;
    std::size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    return all.substr(start, end - start);
  }

 protected:
  unsigned char refill() override {
    const std::size_t absolute = position();
    while (absolute - base_ == text_.size()) {
      if (!more()) throw TextEnded{};
    }
    setWindowAt(absolute - base_);
    return nextByte();
  }

 private:
  const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(text_.data()); }

  void setWindowAt(std::size_t relative) { setWindow(begin() + relative, begin() + text_.size()); }

  // The next block after the kept bytes, the cursor staying on its byte;
  // false at the end of the text.
  bool more() {
    if (!blocks_) return false;
    const std::size_t cursorAt = position();
    const std::size_t dropped = std::min(keep_, cursorAt) - base_;
    linesBefore_ += static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(dropped), '\n'));
    text_.erase(0, dropped);
    base_ += dropped;
    const bool appended = blocks_->append(text_);
    setWindowAt(cursorAt - base_);
    return appended;
  }

  std::string text_;
  std::string name_;
  FileBlocks* blocks_ = nullptr;
  std::size_t base_ = 0;         // the offset of text_[0] in the whole text
  std::size_t linesBefore_ = 0;  // LFs before it
  std::size_t keep_ = 0;
};

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

std::string placeText(std::string_view name, std::size_t record, std::size_t line) {
  std::string place = std::string(name) + ", record " + std::to_string(record);
  if (line != record) place += " (line " + std::to_string(line) + ")";
  return place;
}

// The number words a real may be written as: a field so begun is a value
// that will not do, never a column's name.
bool isNumberWord(std::string_view field) {
  std::string lower(field);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

// What a line is, at a record's start.
enum class LineKind {
  Record,
  Blank,
  TableNote,  ///< a "#" comment or a header line: the file is a table
};

// A "#" comment (as tables written by other tools have them), or, before the
// first record, a line of column names, holds no record; neither is a record
// the dialogue would read, so taking them for notes changes nothing a file of
// its own gives.
LineKind kindOf(std::string_view line, bool beforeFirstRecord) {
  const std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return LineKind::Blank;
  if (line[start] == '#') return LineKind::TableNote;
  if (!beforeFirstRecord || !std::isalpha(static_cast<unsigned char>(line[start]))) return LineKind::Record;
  const std::size_t fieldEnd = line.find_first_of(" \t\r,", start);
  const bool number = isNumberWord(line.substr(start, fieldEnd == std::string_view::npos ? fieldEnd : fieldEnd - start));
  return number ? LineKind::Record : LineKind::TableNote;
}

// One read statement a record, as the dialogue reads, each record handed to
// `take`; returns how many. The reader's failure reports are trapped; the end
// of the text arrives as TextEnded from the source itself.
template <typename Real>
std::size_t readRecordsFrom(TextSource& source, std::string_view name, int valuesPerRecord,
                            std::optional<std::size_t> maxRecords, const std::function<void(const std::vector<Real>&)>& take) {
  std::vector<Real> values(static_cast<std::size_t>(valuesPerRecord), Real{0});
  std::vector<FreeTarget> targets;
  for (Real& value : values) targets.push_back(FreeTarget::real(value));
  std::size_t records = 0;
  std::size_t start = 0;
  bool textEnded = false, table = false, rowShort = false;
  const std::optional<std::string> failure = runTrappingEnd([&] {
    try {
      while ((!maxRecords || records < *maxRecords) && !source.exhausted()) {
        source.markRecordStart();
        const LineKind kind = kindOf(source.restOfLine(), records == 0);
        if (kind != LineKind::Record) {
          table = table || kind == LineKind::TableNote;
          source.skipRecord();
          continue;
        }
        start = source.position();
        readFreeForm(source, targets);
        // A table's row is its record: one the reader had to complete from
        // the lines below would take another row's numbers for its own.
        if (table && source.lineAt(source.position() - 1) != source.lineAt(start)) {
          rowShort = true;
          return;
        }
        ++records;
        take(values);
      }
    } catch (const TextEnded&) {
      textEnded = true;
    }
  });
  const std::size_t record = records + 1;
  if (rowShort) {
    throw InputError(placeText(name, record, source.lineAt(start)) + ": " + quotedText(trimmed(source.lineText(start))) +
                     " holds fewer than the " + std::to_string(valuesPerRecord) + " values of a record");
  }
  if (textEnded) {
    throw InputError(placeText(name, record, source.lineAt(start)) + ": the file ends before the record's " +
                     std::to_string(valuesPerRecord) + " values are complete");
  }
  if (failure) {
    // The failing value is at most one byte back: the reader has consumed its
    // separator, which may be the record end.
    const std::size_t at = source.position() > start ? source.position() - 1 : start;
    throw InputError(placeText(name, record, source.lineAt(at)) + ": " + *failure + " in " +
                     quotedText(trimmed(source.lineText(at))));
  }
  return records;
}

template <typename Real>
BasicRealRecords<Real> readRecordsAs(std::string text, std::string_view name, int valuesPerRecord,
                                     std::optional<std::size_t> maxRecords) {
  bool unended = false;
  TextSource source(asRecords(std::move(text), unended), name);
  std::vector<std::vector<Real>> records;
  readRecordsFrom<Real>(source, name, valuesPerRecord, maxRecords,
                        [&](const std::vector<Real>& values) { records.push_back(values); });
  // The unended record is the last one read only when the reading went to the end.
  return BasicRealRecords<Real>{std::move(records), unended && source.exhausted()};
}

// Every record of the file at `path` handed to `take`, a block of a regular
// file held at a time; a pipe, whose end cannot be seen first, is read whole.
// Returns the records' count and whether the last lacked its line end.
std::pair<std::size_t, bool> scanFloatRecords(const std::string& path, int valuesPerRecord,
                                              const std::function<void(const std::vector<float>&)>& take) {
  const std::string name = inputName(path);
  const InputFile file(path);
  if (!file.regular()) {
    const RealRecords records = readRealRecords(inputBytes(path), name, valuesPerRecord);
    for (const std::vector<float>& record : records.values) take(record);
    return {records.values.size(), records.lastRecordUnended};
  }
  FileBlocks blocks(file, name);
  TextSource source(blocks, name);
  const std::size_t count = readRecordsFrom<float>(source, name, valuesPerRecord, std::nullopt, take);
  return {count, blocks.unended()};
}

}  // namespace

RealRecords readRealRecords(std::string text, std::string_view name, int valuesPerRecord,
                            std::optional<std::size_t> maxRecords) {
  return readRecordsAs<float>(std::move(text), name, valuesPerRecord, maxRecords);
}

DoubleRecords readDoubleRecords(std::string text, std::string_view name, int valuesPerRecord,
                                std::optional<std::size_t> maxRecords) {
  return readRecordsAs<double>(std::move(text), name, valuesPerRecord, maxRecords);
}

namespace {

void warnUnended(std::string_view name, std::size_t record, std::ostream& warnings) {
  warnings << PROGRAM_NAME << ": warning: " << name << ", record " << record
           << " has no line end; read as if it had one\n";
}

}  // namespace

template <typename Real>
void warnIfUnended(const BasicRealRecords<Real>& records, std::string_view name, std::ostream& warnings) {
  if (records.lastRecordUnended) warnUnended(name, records.values.size(), warnings);
}
template void warnIfUnended(const RealRecords&, std::string_view, std::ostream&);
template void warnIfUnended(const DoubleRecords&, std::string_view, std::ostream&);

std::string fileText(const std::string& path) { return inputBytes(path); }

// A power is a squared magnitude and the window a share of the highest
// possible sum: a value outside those ranges is no spectrum of this program's.
void checkSpectrumLine(const SpectrumLine& line, std::string_view name, std::size_t record) {
  const auto refuse = [&](const std::string& what) {
    throw InputError(std::string(name) + ", record " + std::to_string(record) + ": " + what);
  };
  if (line.power < 0) refuse("a negative power (" + freeRealText(line.power) + ") no spectrum holds");
  if (!(line.window >= 0 && line.window <= 1)) {
    refuse("a spectral window of " + freeRealText(line.window) + " lies outside [0, 1]");
  }
}

void scanSpectrumFile(const std::string& path, std::ostream& warnings, const std::function<void(const SpectrumLine&)>& take) {
  const std::string name = inputName(path);
  std::size_t count = 0;
  const auto [records, unended] = scanFloatRecords(path, 4, [&](const std::vector<float>& record) {
    const SpectrumLine line{record[0], record[1], record[2], record[3]};
    checkSpectrumLine(line, name, ++count);
    take(line);
  });
  if (records == 0) throw InputError(name + " holds no spectrum records");
  if (unended) warnUnended(name, records, warnings);
}

std::vector<SpectrumLine> readSpectrumFile(const std::string& path, std::ostream& warnings) {
  std::vector<SpectrumLine> lines;
  scanSpectrumFile(path, warnings, [&](const SpectrumLine& line) { lines.push_back(line); });
  return lines;
}

std::vector<PhaseLine> readPhaseFile(const std::string& path, std::ostream& warnings) {
  const std::string name = inputName(path);
  const RealRecords records = readRealRecords(fileText(path), name, 2);
  std::vector<PhaseLine> lines;
  for (const std::vector<float>& record : records.values) {
    lines.push_back(PhaseLine{record[0], record[1]});
  }
  warnIfUnended(records, name, warnings);
  if (lines.empty()) throw InputError(name + " holds no phase records");
  return lines;
}

}  // namespace dft::kit
