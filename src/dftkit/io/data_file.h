// The data file of the dialogue read for the frequency analysis: time in days
// and value, by the same free-form rules in double precision, with the checks
// the analysis needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "dftkit/io/observation_columns.h"
#include "dftkit/science/data_series.h"

namespace dft::kit {

/// The first `observations` records (all when none) of `text`, two reals
/// each, as the dialogue reads them but converted to double: "2459000.123456789
/// 1" keeps every digit. Throws InputError for a record the reader refuses;
/// warns of an unended last record.
ObservationColumns dialogueColumns(std::string text, std::string_view name, std::optional<std::size_t> observations,
                                   std::ostream& warnings);

class InputFile;

/// The same from the regular file `file`, its text from byte `start` on
/// (after a byte order mark), read a block at a time as it is parsed and no
/// further than the last record asked for: a file of any length takes the
/// memory of the columns. `recordEnd` gets recordEndOf the bytes read.
ObservationColumns dialogueColumns(const InputFile& file, std::uint64_t start, std::string_view name,
                                   std::optional<std::size_t> observations, std::ostream& warnings,
                                   std::string& recordEnd);

/// The dialogue's records made a series (seriesFromColumns: its checks, the
/// times counted from the middle of their span), `name` naming it in
/// messages; the series keeps the text's record end (LF when it has no CR).
science::DataSeries dataSeriesFromText(std::string text, std::string_view name, std::optional<std::size_t> observations,
                                       std::ostream& warnings);

/// The same from the file at `path`.
science::DataSeries readDataSeries(const std::string& path, std::optional<std::size_t> observations, std::ostream& warnings);

/// The record end a file's text uses: "\n" when it holds no CR, else "\r\n".
std::string recordEndOf(std::string_view text);

}  // namespace dft::kit
