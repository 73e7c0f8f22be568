/*
 * Turns the bytes of one input into a data series and a report of how it was read. seriesFromBytes
 * removes a byte order mark, refuses gzip and picks one of three layout readers. Each reader fills
 * in what its layout can tell and hands its columns to fromColumns, where the paths meet again:
 * the series is built, its sets are settled, and the report takes its count and epoch from the
 * result. Bytes and columns are moved along the way, so whatever is still needed from them is read
 * first.
 */
#include "dftkit/io/series_input.h"

#include "dftkit/io/data_file.h"
#include "dftkit/io/fits_series.h"
#include "dftkit/io/input_bytes.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/value_unit.h"
#include "dftkit/science/series_sets.h"

#include <stdexcept>

namespace dft::kit {
namespace {

// FITS files begin with this card, whatever follows.
constexpr std::string_view FITS_SIGNATURE = "SIMPLE  =";

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// gzip's magic number: a compressed file, whatever it holds, is no text.
constexpr std::string_view GZIP_SIGNATURE = "\x1F\x8B";

// substr cuts its length to what is there, so an input shorter than the signature compares unequal
// instead of throwing.
bool isFits(std::string_view bytes) { return bytes.substr(0, FITS_SIGNATURE.size()) == FITS_SIGNATURE; }

// The last step of every layout. The report must arrive with its name set, since error messages
// from here on use it.
SeriesInput fromColumns(ObservationColumns columns, SeriesReport report, const std::string& recordEnd,
                        const SeriesRequest& request) {
  // Braced initialisers run from left to right, so report.name is read before the second one moves
  // the report away. With the two swapped, the name would come from a moved-from string.
  SeriesInput input{seriesFromColumns(std::move(columns), report.name, request.observations, request.epoch),
                    std::move(report)};
  input.series.recordEnd = recordEnd;
  // Settling may throw, and then no half-filled result leaves this function. The name is taken
  // from input.report because the parameter has been moved from.
  settleSets(input.series, request, input.report.name);
  // Count and epoch come from the finished series, not from the request, which may leave both
  // open.
  input.report.used = input.series.times.size();
  input.report.epoch = input.series.epoch;
  return input;
}

SeriesInput fromDataRecords(std::string bytes, std::string_view name, const SeriesRequest& request,
                            std::ostream& warnings) {
  // The layout is not set here because DataRecords is the report's default.
  SeriesReport report;
  report.name = name;
  report.timeColumn = "column 1";
  report.valueColumn = "column 2";
  // Has to come before the next statement, which moves the bytes away.
  const std::string recordEnd = recordEndOf(bytes);
  return fromColumns(dialogueColumns(std::move(bytes), name, request.observations, warnings), std::move(report),
                     recordEnd, request);
}

SeriesInput fromFitsTable(std::string bytes, std::string_view name, const SeriesRequest& request) {
  // A FITS light curve is one sector or one camera: each file is a set of its own.
  if (!request.columns.set.empty()) {
    throw InputError(std::string(name) +
                     ": a FITS table takes no --set column; give each set's file on the command line");
  }
  FitsRead read = readFitsSeries(std::move(bytes), name, request.columns, request.observations);
  SeriesReport report;
  report.name = name;
  report.layout = InputLayout::FitsTable;
  report.table = read.table;
  report.timeColumn = read.timeColumn;
  report.valueColumn = read.valueColumn;
  report.errorColumn = read.errorColumn;
  report.errorsUnasked = read.errorsUnasked;
  report.dropped = read.dropped;
  report.timeReference = read.timeReference;
  report.valueUnit = read.valueUnit;
  // A FITS table is binary and has no line end to copy, so a plain LF is set.
  return fromColumns(std::move(read.columns), std::move(report), "\n", request);
}

// The bytes are only borrowed here, as recordEndOf still needs them after the table has been read.
SeriesInput fromTextTable(const std::string& bytes, std::string_view name, const SeriesRequest& request) {
  TableRead read = readTextTable(bytes, name, request.columns, request.observations);
  SeriesReport report;
  report.name = name;
  report.layout = InputLayout::TextTable;
  report.timeColumn = read.timeColumn;
  report.valueColumn = read.valueColumn;
  report.errorColumn = read.errorColumn;
  report.setColumn = read.setColumn;
  report.valueUnit = unitInColumnName(read.valueColumn);
  report.errorsUnasked = read.errorsUnasked;
  report.dropped = read.dropped;
  return fromColumns(std::move(read.columns), std::move(report), recordEndOf(bytes), request);
}

}  // namespace

void settleSets(science::DataSeries& series, const SeriesRequest& request, std::string_view name) {
  // The cut comes first because the two steps below depend on the sets: the room check counts
  // them, and normalising works on each set by itself.
  if (request.setGap) science::setsFromGaps(series, *request.setGap);
  // Each set's zero point takes an observation: as one set needs
  // FEWEST_OBSERVATIONS, each further set needs one more.
  const std::size_t needed = science::FEWEST_OBSERVATIONS + series.setCount() - 1;
  // With 4 as the fewest observations for one set, 5 sets need 4 + 5 - 1 = 8, so a series of 6 is
  // refused.
  if (series.times.size() < needed) {
    throw InputError(std::string(name) + ": " + std::to_string(series.setCount()) + " sets of " +
                     std::to_string(series.times.size()) + " observations leave a fit no room; " +
                     std::to_string(series.setCount()) + " sets need at least " + std::to_string(needed));
  }
  if (!request.normalize) return;
  // normaliseSets knows nothing of files; its reason is passed on as an InputError with the
  // input's name in front.
  try {
    science::normaliseSets(series, *request.normalize);
  } catch (const std::invalid_argument& error) {
    throw InputError(std::string(name) + ": " + error.what());
  }
}

SeriesInput seriesFromBytes(std::string bytes, std::string_view name, const SeriesRequest& request,
                            std::ostream& warnings) {
  // Spreadsheets begin their CSV with a UTF-8 byte order mark, no part of the text.
  if (bytes.starts_with(UTF8_BYTE_ORDER_MARK)) bytes.erase(0, UTF8_BYTE_ORDER_MARK.size());
  // Tested before the layouts, since these bytes would otherwise go on to one of the text readers
  // and be taken for numbers.
  if (bytes.starts_with(GZIP_SIGNATURE)) {
    throw InputError(std::string(name) + " is compressed with gzip, which dftkit does not read; unpack it first (gunzip)");
  }
  // The order decides: the data records have no test of their own and take whatever the first two
  // refuse. The bytes are moved only in a branch that returns, so each later test still sees them
  // whole.
  if (isFits(bytes)) return fromFitsTable(std::move(bytes), name, request);
  if (isTextTable(bytes, request.columns)) return fromTextTable(bytes, name, request);
  return fromDataRecords(std::move(bytes), name, request, warnings);
}

SeriesInput readSeries(const std::string& path, const SeriesRequest& request, std::ostream& warnings) {
  return seriesFromBytes(inputBytes(path), inputName(path), request, warnings);
}

}  // namespace dft::kit
