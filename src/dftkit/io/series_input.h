// One way in for every series the companion analyses: the dialogue's data
// files, text tables (CSV, blanks or TABs, a header, comments) and FITS
// binary tables, from a path or standard input, in double precision, with a
// report of what was read.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "dftkit/io/text_table.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/relative_units.h"

namespace dft::kit {

/// What to read of a file.
struct SeriesRequest {
  ColumnChoice columns;                      ///< tables: which columns; FITS: names
  std::optional<std::size_t> observations;   ///< the first N usable; none: all
  std::optional<double> epoch;               ///< none: the middle of the span
  std::optional<double> setGap;              ///< days: a new set after every longer gap; none: no cut
  std::optional<science::RelativeUnit> normalize;  ///< each set's values relative to its level; none: as read
};

/// What a request asks of a series' sets once it is read: cut at gaps longer
/// than setGap, then made relative (science::normaliseSets). Throws
/// InputError naming `name` with normaliseSets' reason: "D.CSV: observation 5
/// has a value of 0; mmag needs every value above 0 (a flux)", or when the
/// sets leave a fit no room ("D.CSV: 5 sets of 6 observations leave a fit no
/// room; 5 sets need at least 8").
void settleSets(science::DataSeries& series, const SeriesRequest& request, std::string_view name);

/// How a file was laid out.
enum class InputLayout {
  DataRecords,  ///< the dialogue's: two free-form reals a record
  TextTable,
  FitsTable,
};

/// What was read, for the report and the table's heading.
struct SeriesReport {
  std::string name;  ///< the path, or "standard input"
  InputLayout layout = InputLayout::DataRecords;
  std::string table;  ///< FITS: the extension read, "LIGHTCURVE (HDU 2)"; else empty
  std::string timeColumn, valueColumn;  ///< as the file names them: "TIME", "bjd", "column 1"
  std::string errorColumn;              ///< empty: no errors, every weight equal
  std::string setColumn;                ///< the column telling the sets apart; empty: none
  bool errorsUnasked = false;           ///< a third column taken as errors without --error
  std::size_t used = 0;                 ///< observations in the series
  std::size_t dropped = 0;              ///< rows with a NaN, or flagged by QUALITY
  std::string timeReference;            ///< FITS: "BJD - 2457000 (TDB)"; empty when unknown
  std::string valueUnit;                ///< as the file states it: FITS TUNIT, a column "flux [e-/s]"; empty: unknown
  double epoch = 0;                     ///< the times' origin on the file's scale
};

/// A series and the report of its reading.
struct SeriesInput {
  science::DataSeries series;
  SeriesReport report;
};

/// Reads the series at `path` ("-": standard input), telling the layout from
/// the bytes: a FITS file by its first card, a table by isTextTable, else the
/// dialogue's records. Warnings (an unended last record) go to `warnings`.
/// Throws InputError naming the file: it cannot be read (a directory, a
/// device), it is compressed with gzip, a FITS header is damaged
/// (checkFitsHeaders), a value is refused, or the series is none to analyse
/// (seriesFromColumns). "1 0.5\n2 0.7\n3 0.1\n4 0.2\n" gives 4 observations,
/// epoch 2.5, no errors.
SeriesInput readSeries(const std::string& path, const SeriesRequest& request, std::ostream& warnings);

/// The same from bytes already in memory, `name` naming them.
SeriesInput seriesFromBytes(std::string bytes, std::string_view name, const SeriesRequest& request,
                            std::ostream& warnings);

}  // namespace dft::kit
