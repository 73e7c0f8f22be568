// The options that shape a batch's rows, as its table records them, so that
// a resume goes on only with the options the table was begun with.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dftkit/report/batch_series.h"

namespace dft::kit {

/// Each option that changes a row, by its name on the command line, with its
/// value as given or its default: {"--mode": "prewhiten", "--snr": "4", ...}.
/// Options that change only which series run or how fast (the data, --list,
/// --out, --jobs, --shard, --resume) are not in it.
using OptionsRecord = std::map<std::string, std::string>;

/// The record of `settings` as the command line gave them (before the id
/// column is taken out of the column numbers) and of the id column.
OptionsRecord batchOptionsRecord(const BatchSettings& settings, const std::string& idColumn);

/// The table's first line, which holds the record: for CSV a comment,
/// "# dftkit batch options: {\"--box\": \"2\", ...}\n", for JSON lines an
/// object of its own, "{\"dftkit batch options\": {...}}\n"; for one JSON
/// document its opening, "{\"dftkit batch options\": {...}, \"rows\": [", which
/// the rows and DOCUMENT_END close.
std::string optionsLine(const OptionsRecord& record, TableEncoding encoding);

/// The record an optionsLine holds (without its line end), or none for any other line.
std::optional<OptionsRecord> optionsOfLine(std::string_view line, TableEncoding encoding);

/// What `batch` would change in the rows of a table made with `table`, each
/// option as the table has it and as the batch has it, or none when they agree:
/// "--snr 8 (this batch: 4)"; several are joined by ", ".
std::optional<std::string> optionsDifference(const OptionsRecord& table, const OptionsRecord& batch);

}  // namespace dft::kit
