#include "dftkit/io/real_records.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "dftkit/io/input_bytes.h"
#include "dftkit/io/program_name.h"
#include "dftkit/io/run_end_trap.h"
#include "recordio/end_padding.h"
#include "recordio/field_formatter.h"
#include "recordio/free_form_reader.h"

namespace dft::kit {
namespace {

// Thrown by the source when the text is used up in the middle of a read.
struct TextEnded {};

// The whole text in memory, handed to the program's reader byte by byte. Its
// end is not a failure report but an exception dftkit turns into its own
// message, and it knows which line any position lies on.
class TextSource : public RecordSource {
 public:
  TextSource(std::string text, std::string_view name) : text_(std::move(text)), name_(name) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text_.data());
    setWindow(begin, begin + text_.size());
  }

  std::string_view sourceName() const override { return name_; }

  std::size_t position() const { return static_cast<std::size_t>(cursor() - begin()); }

  // Only blanks, TABs and record ends are left.
  bool exhausted() const {
    return std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(position()), text_.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  }

  // The line, counted from 1, that holds the byte at `offset`.
  std::size_t lineAt(std::size_t offset) const {
    return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
  }

  // The text of the line that holds the byte at `offset`, without its end.
  std::string_view lineText(std::size_t offset) const {
    const std::string_view all(text_);
    const std::size_t start = offset == 0 ? 0 : all.rfind('\n', offset - 1) + 1;
    std::size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    return all.substr(start, end - start);
  }

 protected:
  unsigned char refill() override { throw TextEnded{}; }

 private:
  const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(text_.data()); }

  std::string text_;
  std::string name_;
};

// As a text unit reads a file: a run of Ctrl-Z and NUL bytes at the very end is
// no part of the text, and a last record without LF reads as if it had one.
// `unended` tells whether that last record holds more than blanks.
std::string asRecords(std::string text, bool& unended) {
  text.resize(unpaddedLength(text));
  unended = false;
  if (!text.empty() && text.back() != '\n') {
    const std::size_t lineStart = text.find_last_of('\n') + 1;  // npos + 1 == 0
    unended = text.find_first_not_of(" \t\r", lineStart) != std::string::npos;
    text += '\n';
  }
  return text;
}

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

std::string placeText(std::string_view name, std::size_t record, std::size_t line) {
  std::ostringstream place;
  place << name << ", record " << record;
  if (line != record) place << " (line " << line << ")";
  return place.str();
}

template <typename Real>
BasicRealRecords<Real> readRecordsAs(std::string text, std::string_view name, int valuesPerRecord,
                                     std::optional<std::size_t> maxRecords) {
  bool unended = false;
  TextSource source(asRecords(std::move(text), unended), name);
  std::vector<Real> values(static_cast<std::size_t>(valuesPerRecord), Real{0});
  std::vector<FreeTarget> targets;
  for (Real& value : values) targets.push_back(FreeTarget::real(value));
  std::vector<std::vector<Real>> records;
  // One read statement a record, as the dialogue reads. The reader's failure
  // reports are trapped; the end of the text arrives as TextEnded from the
  // source itself.
  std::size_t start = 0;
  bool textEnded = false;
  const std::optional<std::string> failure = runTrappingEnd([&] {
    try {
      while (!source.exhausted() && (!maxRecords || records.size() < *maxRecords)) {
        start = source.position();
        readFreeForm(source, targets);
        records.push_back(values);
      }
    } catch (const TextEnded&) {
      textEnded = true;
    }
  });
  const std::size_t record = records.size() + 1;
  if (textEnded) {
    throw InputError(placeText(name, record, source.lineAt(start)) + ": the file ends before the record's " +
                     std::to_string(valuesPerRecord) + " values are complete");
  }
  if (failure) {
    // The failing value is at most one byte back: the reader has consumed its
    // separator, which may be the record end.
    const std::size_t at = source.position() > start ? source.position() - 1 : start;
    throw InputError(placeText(name, record, source.lineAt(at)) + ": " + *failure + " in \"" +
                     trimmed(source.lineText(at)) + "\"");
  }
  // The unended record is the last one read only when the reading went to the end.
  return BasicRealRecords<Real>{std::move(records), unended && source.exhausted()};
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

template <typename Real>
void warnIfUnended(const BasicRealRecords<Real>& records, std::string_view name, std::ostream& warnings) {
  if (!records.lastRecordUnended) return;
  warnings << PROGRAM_NAME << ": warning: " << name << ", record " << records.values.size()
           << " has no line end; read as if it had one\n";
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

std::vector<SpectrumLine> readSpectrumFile(const std::string& path, std::ostream& warnings) {
  const std::string name = inputName(path);
  const RealRecords records = readRealRecords(fileText(path), name, 4);
  std::vector<SpectrumLine> lines;
  for (const std::vector<float>& record : records.values) {
    lines.push_back(SpectrumLine{record[0], record[1], record[2], record[3]});
    checkSpectrumLine(lines.back(), name, lines.size());
  }
  if (lines.empty()) throw InputError(name + " holds no spectrum records");
  warnIfUnended(records, name, warnings);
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
