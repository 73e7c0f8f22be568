// The batch table: for each series one row per frequency found, with the
// prewhitening's columns, and one summary row (id, N, span, status, message
// and the series' own results); or, for the dialogue's analysis, one row per
// series. Written as CSV or as JSON lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/sample_sweep.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// What is done to each series: the prewhitening loop, or the dialogue's analysis.
enum class BatchMode { Prewhiten, Sweep };

/// A cell of the table: empty, a number, a count or a text.
using BatchCell = std::variant<std::monostate, double, std::int64_t, std::string>;

/// One row, a cell for each of batchColumns(mode).
struct BatchRow {
  std::vector<BatchCell> cells;
};

/// The `row` cell of a series' summary row; frequency rows hold "f1", "f2", ...
inline constexpr std::string_view SUMMARY_ROW = "summary";
/// The `status` cell of a series that was analysed, and of one that was not.
inline constexpr std::string_view STATUS_OK = "ok";
inline constexpr std::string_view STATUS_FAILED = "failed";

/// Whether a series' last row says it was analysed: status ok.
bool seriesSucceeded(const std::vector<BatchRow>& rows);

/// The columns: id, row, n, span, status, message, then for prewhiten epoch,
/// zero_point, zero_point_error, zero_point_error_mc (empty without --mc),
/// residual_rms, found, the frequency columns
/// of the prewhitening table, mark, warnings (their kinds, ';'-joined) and
/// unit (the values' once made relative, "ppt"; empty before); for
/// sweep frequencies, step, period, error.
std::vector<std::string> batchColumns(BatchMode mode);

/// The rows of one prewhitened series: f1, f2, ... then the summary, whose
/// message says why the loop stopped. The epoch is on the series' own scale.
/// A series of sets has a row a set before the summary, "s1", "s2", ..., its
/// name the message, its observations n, with its zero point and error; the
/// summary's zero point is then empty, there being one a set.
std::vector<BatchRow> prewhitenRows(std::string_view id, const science::DataSeries& series,
                                    const science::Prewhitening& result, const science::PrewhitenSettings& settings);

/// The summary row of one series the dialogue's analysis took: its period and
/// error, or, when the dialogue's run would end in a fault, status failed and
/// the report on one line: "run-time error M6103: MATH - floating-point error: divide by 0".
BatchRow sweepRow(std::string_view id, const science::DataSeries& series, std::int32_t frequencies,
                  const SampleSweep& sweep, std::string_view note = "");

/// The summary row of a series that could not be analysed, with what is
/// known of it (`series` may be null: nothing was read).
BatchRow failedRow(BatchMode mode, std::string_view id, std::string_view message, const science::DataSeries* series);

/// How the table is written: CSV, one JSON object a line (JSON Lines), or one
/// JSON document, an array of those objects.
enum class TableEncoding { Csv, JsonLines, JsonDocument };

/// The encoding a name's extension stands for, in any case: .csv CSV, .jsonl
/// and .ndjson JSON Lines, .json a JSON document; none for another name:
/// encodingFor("S.JSONL") == TableEncoding::JsonLines, encodingFor("t.txt") none.
std::optional<TableEncoding> encodingFor(std::string_view path);

/// The encoding `--format` names: "csv", "jsonl" or "json"; none for another.
std::optional<TableEncoding> encodingNamed(std::string_view name);

/// The CSV header line ("id,row,n,...\n"); nothing for JSON Lines or a JSON
/// document (whose opening holds the record of the options).
std::string headerText(BatchMode mode, TableEncoding encoding);

/// A JSON document's rows as they join the document: the objects of `lines`
/// (rowText's, one a line) each after a comma, but for the first of the table
/// when `first`: ({"{a}\n{b}\n"}, true) -> "\n{a},\n{b}".
std::string documentRows(std::string_view lines, bool first);

/// What closes a JSON document after its last row: its array of rows, then
/// the document's object, "\n]}\n".
inline constexpr std::string_view DOCUMENT_END = "\n]}\n";

/// One row as a line. Numbers in the shortest text that reads back to the
/// same double; an empty cell is an empty field (CSV) or left out (JSON), a
/// NaN (no value computed) an empty field or null; a text by csvField
/// (quoted, a formula neutralised) or jsonText (bytes that are not UTF-8 replaced).
std::string rowText(BatchMode mode, TableEncoding encoding, const BatchRow& row);

/// The id and row cells of a line rowText wrote, for a resumed batch: none
/// when the line is no row of this table (the header, a cut line).
struct RowKey {
  std::string id;
  std::string row;
  std::string status;
};
std::optional<RowKey> rowKeyOf(BatchMode mode, TableEncoding encoding, std::string_view line);

}  // namespace dft::kit
