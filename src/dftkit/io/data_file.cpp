#include "dftkit/io/data_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dftkit/io/input_bytes.h"
#include "dftkit/io/real_records.h"

namespace dft::kit {

ObservationColumns dialogueColumns(std::string text, std::string_view name, std::optional<std::size_t> observations,
                                   std::ostream& warnings) {
  // Asks for two reals a record, which is why record[0] and record[1] can be read unchecked below.
  const DoubleRecords records = readDoubleRecords(std::move(text), name, 2, observations);
  ObservationColumns columns;
  for (const std::vector<double>& record : records.values) {
    columns.times.push_back(record[0]);
    columns.values.push_back(record[1]);
  }
  warnIfUnended(records, name, warnings);
  return columns;
}

namespace {

// The lines a file holds, judged from its first bytes (all of them when they
// are the whole file): room for the columns made once, instead of doubling,
// which holds the old and the new copy at once. A sample that cannot be read
// gives 0, the columns then growing as they go.
std::size_t expectedLines(const InputFile& file, std::uint64_t start) {
  constexpr std::size_t SAMPLE = 1 << 18;
  if (file.size() <= start) return 0;
  std::string sample(static_cast<std::size_t>(std::min<std::uint64_t>(SAMPLE, file.size() - start)), '\0');
  ssize_t got = -1;
  do {
    got = ::pread(file.descriptor(), sample.data(), sample.size(), static_cast<off_t>(start));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  const auto lineEnds = static_cast<std::size_t>(std::count(sample.begin(), sample.begin() + got, '\n'));
  if (static_cast<std::uint64_t>(got) == file.size() - start) return lineEnds + 1;
  const double bytesPerLine = static_cast<double>(got) / static_cast<double>(std::max<std::size_t>(lineEnds, 1));
  // A record takes two bytes at the least (a value and a LF).
  const double most = static_cast<double>(file.size() - start) / 2;
  return static_cast<std::size_t>(std::min(most, static_cast<double>(file.size() - start) / bytesPerLine * 1.02)) + 64;
}

}  // namespace

ObservationColumns dialogueColumns(const InputFile& file, std::uint64_t start, std::string_view name,
                                   std::optional<std::size_t> observations, std::ostream& warnings,
                                   std::string& recordEnd) {
  ObservationColumns columns;
  const std::size_t room = std::min(expectedLines(file, start), observations.value_or(SIZE_MAX));
  columns.times.reserve(room);
  columns.values.reserve(room);
  const RecordScan scan = scanDoubleRecords(file, start, name, 2, observations, [&](const std::vector<double>& record) {
    columns.times.push_back(record[0]);
    columns.values.push_back(record[1]);
  });
  warnIfUnended(scan, name, warnings);
  recordEnd = scan.sawCarriageReturn ? "\r\n" : "\n";
  return columns;
}

science::DataSeries dataSeriesFromText(std::string text, std::string_view name, std::optional<std::size_t> observations,
                                       std::ostream& warnings) {
  // Must come before the text is moved into dialogueColumns.
  const std::string recordEnd = recordEndOf(text);
  science::DataSeries series =
      seriesFromColumns(dialogueColumns(std::move(text), name, observations, warnings), name, observations, std::nullopt);
  series.recordEnd = recordEnd;
  return series;
}

science::DataSeries readDataSeries(const std::string& path, std::optional<std::size_t> observations, std::ostream& warnings) {
  return dataSeriesFromText(fileText(path), path, observations, warnings);
}

// A single CR anywhere decides for CR LF, even where other lines end in LF alone.
std::string recordEndOf(std::string_view text) { return text.find('\r') == std::string_view::npos ? "\n" : "\r\n"; }

}  // namespace dft::kit
