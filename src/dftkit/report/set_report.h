// What prewhiten's tables say of a series of sets and of relative units: each
// set's zero point with its error, and the unit the values were put in. A
// series of one set in the file's own units adds nothing to any table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "dftkit/io/series_input.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// A zero point in the aligned table, rounded to its smaller error's last
/// kept digit (valueToError): (11.500143, 0.00016, none) -> "11.50014".
std::string zeroPointText(double value, double error, std::optional<double> monteCarloError);

/// A zero point's errors in the aligned table, each rounded as roundedError
/// rounds it: the least-squares one, then with Monte-Carlo refits theirs:
/// (0.00021, 0.00025) -> "+- 0.00021 (mc 0.00025)", (0.0057, none) -> "+- 0.006".
std::string zeroPointErrorText(double error, std::optional<double> monteCarloError);

/// The aligned table's lines on the sets and the unit, "" when there is
/// neither: "values in ppt, each set relative to its own level\n" and
/// "zero points of 2 sets (column site), fitted with the terms:\n" then a
/// line a set, "  chile            412 obs   11.50012 +- 0.00021\n", with
/// "(mc 0.00025)" after the error once refitted.
std::string setsHeading(const SeriesReport& input, const science::DataSeries& series,
                        const science::Prewhitening& result);

/// Whether the CSV has the set rows and the set column: a series of sets.
bool hasSetRows(const science::Prewhitening& result);

/// The CSV header's end for sets and unit: ",set" with sets, then ",unit"
/// (its fields empty while the values are the file's own, as batch's).
std::string setsCsvHeader(const science::Prewhitening& result);

/// What a term row adds under that header: "," for the set (a term is every
/// set's), ",ppt" for the unit ("," before the values are relative).
std::string setsCsvTermFields(const science::DataSeries& series, const science::Prewhitening& result);

/// One row a set after the terms: "s1", the term columns and the mark empty
/// (`emptyColumns` commas), then `epochText`, its zero point, its error and
/// its Monte-Carlo error (empty without) as `numberText` writes numbers, the
/// set's name and the unit: "s1,,,...,,2459000.5,11.5001,0.0002,,chile\n".
std::string setsCsvRows(const science::DataSeries& series, const science::Prewhitening& result,
                        std::size_t emptyColumns, const std::string& epochText, std::string (*numberText)(double));

}  // namespace dft::kit
