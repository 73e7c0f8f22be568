/*
 * Builds the rows of a batch's result table and turns them into CSV or JSON text, then reads such
 * lines back far enough to identify them. Each row starts as a full set of empty cells laid out by
 * batchColumns, and the row builders fill it by position, so column lists and cell indices have to
 * change together. The text side walks the same column list: headerText names the columns, rowText
 * writes the cells, and documentRows joins finished lines into a JSON array. For a resumed batch,
 * rowKeyOf undoes the CSV quoting or parses the JSON.
 */
#include "dftkit/report/batch_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "analysis/fault_policy.h"
#include "dftkit/io/number_text.h"
#include "dftkit/io/file_extension.h"
#include "dftkit/report/csv_text.h"
#include "dftkit/report/json_text.h"
#include "dftkit/report/prewhiten_report.h"
#include "dftkit/report/term_warnings.h"

namespace dft::kit {
namespace {

// Cells every row has, in this order, before the mode's own.
enum SeriesCell : std::size_t { ID, ROW, COUNT, SPAN, STATUS, MESSAGE, SERIES_CELLS };

// The order is a contract: setRow writes the first four by offset from SERIES_CELLS, and
// prewhitenRows fills all six from an array in this same order.
const std::vector<std::string>& prewhitenSummaryColumns() {
  static const std::vector<std::string> columns = {"epoch",        "zero_point", "zero_point_error", "zero_point_error_mc",
                                                   "residual_rms", "found"};
  return columns;
}

// sweepRow fills these by offset from SERIES_CELLS, so a name inserted in the middle would shift
// the values under the wrong headings.
const std::vector<std::string>& sweepColumns() {
  static const std::vector<std::string> columns = {"frequencies", "step", "period", "error"};
  return columns;
}

// The row is sized from batchColumns, and resize leaves each new cell holding std::monostate. A
// cell that no builder sets later is therefore written as an empty CSV field or as no JSON key.
BatchRow emptyRow(BatchMode mode, std::string_view id, std::string_view row) {
  BatchRow empty;
  empty.cells.resize(batchColumns(mode).size());
  empty.cells[ID] = std::string(id);
  empty.cells[ROW] = std::string(row);
  return empty;
}

// The summary cells every summary row fills.
void fillSeries(BatchRow& row, const science::DataSeries* series, std::string_view status, std::string_view message) {
  // Without a series, n and span stay empty instead of claiming zero observations.
  if (series != nullptr) {
    row.cells[COUNT] = static_cast<std::int64_t>(series->times.size());
    row.cells[SPAN] = series->span();
  }
  row.cells[STATUS] = std::string(status);
  row.cells[MESSAGE] = std::string(message);
}

// A failure report's lines joined into one: CR LF "run-time error ..." CR LF
// "- reason" CR LF becomes "run-time error ... - reason".
std::string oneLine(const std::string& report) {
  std::string line;
  for (char c : report) {
    if (c == '\r') continue;
    // A line end becomes one blank, and only after text that does not already end in one, so a
    // leading CR LF adds nothing and successive line ends do not pile up blanks.
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
      continue;
    }
    line += c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Infinities are spelled here and NaN is left to the callers, which deal with it before they call.
std::string numberText(double value) {
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return shortestText(value);
}

std::string csvText(const BatchCell& cell) {
  // A number none was computed for (an error without --mc, an alias not
  // found) is an empty field, as prewhiten's CSV writes it.
  if (const double* number = std::get_if<double>(&cell)) return std::isnan(*number) ? "" : numberText(*number);
  if (const std::int64_t* count = std::get_if<std::int64_t>(&cell)) return std::to_string(*count);
  if (const std::string* text = std::get_if<std::string>(&cell)) return csvField(*text);
  return "";
}

// JSON has no literal for NaN or infinity, so both become null, whereas CSV leaves NaN empty and
// keeps "inf" and "-inf".
std::string cellJson(const BatchCell& cell) {
  if (const double* number = std::get_if<double>(&cell)) return std::isfinite(*number) ? numberText(*number) : "null";
  if (const std::int64_t* count = std::get_if<std::int64_t>(&cell)) return std::to_string(*count);
  if (const std::string* text = std::get_if<std::string>(&cell)) return jsonText(nlohmann::json(*text));
  // Only an empty cell gets this far, and rowText skips those before calling.
  return "";
}

// The fields of a CSV line as csvText writes them: commas between, double
// quotes around a field that needs them, a doubled quote inside for one.
std::vector<std::string> csvFields(std::string_view line) {
  // Starting with one field makes the count one more than the separating commas: "a,,b" gives
  // three fields, the middle one empty.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The doubled quote has to be tested before the single one. In "a""b" the inner pair yields
    // one quote character; taken singly, the two would close and reopen the field and the
    // character would be lost.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A 32-bit quantity of the dialogue as the double nearest its shortest
// decimal text, so the table says 11.21 rather than 11.210000038146973.
double floatDecimal(float value) {
  const std::string text = shortestText(value);
  double decimal = 0;
  std::from_chars(text.data(), text.data() + text.size(), decimal);
  return decimal;
}

// A term's value as a cell: a count or a flag (the alias's order, whether it
// is close) as an integer, so that JSON lines hold it as one.
BatchCell termCell(const TermColumn& column, const science::FoundFrequency& found) {
  const double value = column.value(found);
  const std::string_view title = column.title;
  // The finite test comes first because converting a NaN to an integer is undefined behaviour. A
  // NaN stays a double and is written as an empty field or null.
  if (std::isfinite(value) && (title == "alias_order" || title == "alias_close")) return static_cast<std::int64_t>(value);
  return value;
}

// A Monte-Carlo error as a cell: empty without refits.
BatchCell monteCarloCell(const std::optional<double>& error) { return error ? BatchCell{*error} : BatchCell{}; }

// Set `s`'s row: its name, its observations, its zero point with its errors.
BatchRow setRow(std::string_view id, const science::DataSeries& series, const science::Prewhitening& result,
                std::size_t s) {
  // Span, status, residual_rms and found are left empty on a set's row, because they belong to the
  // summary.
  const science::SetZeroPoint& point = result.setZeroPoints[s];
  BatchRow row = emptyRow(BatchMode::Prewhiten, id, "s" + std::to_string(s + 1));
  row.cells[COUNT] = static_cast<std::int64_t>(point.observations);
  row.cells[MESSAGE] = std::string(point.name);
  row.cells[SERIES_CELLS] = phaseEpoch(series, result);
  row.cells[SERIES_CELLS + 1] = point.value;
  row.cells[SERIES_CELLS + 2] = point.error;
  row.cells[SERIES_CELLS + 3] = monteCarloCell(point.monteCarloError);
  return row;
}

}  // namespace

// Relies on the summary being the last row, as prewhitenRows leaves it. A frequency or set row in
// that place has an empty status cell, so get_if returns null and the answer is false.
bool seriesSucceeded(const std::vector<BatchRow>& rows) {
  if (rows.empty()) return false;
  const std::string* status = std::get_if<std::string>(&rows.back().cells[STATUS]);
  return status != nullptr && *status == STATUS_OK;
}

// The first six names must follow the order of SeriesCell. For prewhitening, mark, warnings and
// unit must stay the last three, because prewhitenRows addresses them from the end of the row.
std::vector<std::string> batchColumns(BatchMode mode) {
  std::vector<std::string> columns = {"id", "row", "n", "span", "status", "message"};
  if (mode == BatchMode::Sweep) {
    columns.insert(columns.end(), sweepColumns().begin(), sweepColumns().end());
    return columns;
  }
  columns.insert(columns.end(), prewhitenSummaryColumns().begin(), prewhitenSummaryColumns().end());
  for (const TermColumn& column : termColumns()) columns.emplace_back(column.title);
  columns.emplace_back("mark");
  columns.emplace_back("warnings");
  columns.emplace_back("unit");
  return columns;
}

std::vector<BatchRow> prewhitenRows(std::string_view id, const science::DataSeries& series,
                                    const science::Prewhitening& result, const science::PrewhitenSettings& settings) {
  // Six shared cells and six summary cells come first, so the term columns begin at index 12.
  const std::size_t firstFrequencyCell = SERIES_CELLS + prewhitenSummaryColumns().size();
  std::vector<BatchRow> rows;
  const std::vector<TermWarning> warnings = termWarnings(result, settings);
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    BatchRow row = emptyRow(BatchMode::Prewhiten, id, "f" + std::to_string(i + 1));
    const std::span<const TermColumn> columns = termColumns();
    for (std::size_t k = 0; k < columns.size(); ++k) row.cells[firstFrequencyCell + k] = termCell(columns[k], result.found[i]);
    // Counted from the end, so that the number of term columns can change: mark is third from
    // last, warnings second from last and unit last.
    row.cells[row.cells.size() - 3] = result.found[i].mark;
    row.cells[row.cells.size() - 2] = warningKinds(warnings, i);
    rows.push_back(std::move(row));
  }
  for (std::size_t s = 0; s < result.setZeroPoints.size(); ++s) rows.push_back(setRow(id, series, result, s));
  BatchRow summary = emptyRow(BatchMode::Prewhiten, id, SUMMARY_ROW);
  fillSeries(summary, &series, STATUS_OK, stopText(result, settings));
  const bool sets = !result.setZeroPoints.empty();
  // Listed in the order of prewhitenSummaryColumns, since the loop below copies by index. With
  // sets, the three zero-point cells are left empty but keep their places.
  const BatchCell seriesResults[] = {phaseEpoch(series, result), sets ? BatchCell{} : BatchCell{result.zeroPoint},
                                     sets ? BatchCell{} : BatchCell{result.zeroPointError},
                                     sets ? BatchCell{} : monteCarloCell(result.zeroPointMonteCarloError), result.residualRms,
                                     static_cast<std::int64_t>(result.found.size())};
  for (std::size_t k = 0; k < std::size(seriesResults); ++k) summary.cells[SERIES_CELLS + k] = seriesResults[k];
  rows.push_back(std::move(summary));
  // The unit of the amplitudes and zero points on every row of the series,
  // as prewhiten's CSV has it: left empty while the values are the file's own.
  if (!series.unit.empty()) {
    for (BatchRow& row : rows) row.cells.back() = series.unit;
  }
  return rows;
}

BatchRow sweepRow(std::string_view id, const science::DataSeries& series, std::int32_t frequencies,
                  const SampleSweep& sweep, std::string_view note) {
  BatchRow row = emptyRow(BatchMode::Sweep, id, SUMMARY_ROW);
  if (sweep.fault) {
    fillSeries(row, &series, STATUS_FAILED, oneLine(heldFaultReport(*sweep.fault)));
  } else {
    fillSeries(row, &series, STATUS_OK, note);
  }
  row.cells[SERIES_CELLS] = static_cast<std::int64_t>(frequencies);
  // The step is written only if the sweep produced lines or an estimate. A fault before either
  // leaves it empty, while the number of frequencies is given in all cases.
  if (!sweep.lines.empty() || sweep.estimate) row.cells[SERIES_CELLS + 1] = floatDecimal(sweep.frequencyStep);
  if (sweep.estimate) {
    row.cells[SERIES_CELLS + 2] = floatDecimal(sweep.estimate->bestPeriod);
    row.cells[SERIES_CELLS + 3] = floatDecimal(sweep.estimate->periodError);
  }
  return row;
}

BatchRow failedRow(BatchMode mode, std::string_view id, std::string_view message, const science::DataSeries* series) {
  BatchRow row = emptyRow(mode, id, SUMMARY_ROW);
  fillSeries(row, series, STATUS_FAILED, message);
  return row;
}

std::optional<TableEncoding> encodingFor(std::string_view path) {
  const std::string extension = lowerExtension(path);
  // This spelling counts only as a file extension; encodingNamed does not know it, so as a format
  // name it gives none.
  if (extension == "ndjson") return TableEncoding::JsonLines;
  return encodingNamed(extension);
}

std::optional<TableEncoding> encodingNamed(std::string_view name) {
  if (name == "csv") return TableEncoding::Csv;
  if (name == "jsonl") return TableEncoding::JsonLines;
  if (name == "json") return TableEncoding::JsonDocument;
  return std::nullopt;
}

// Each row is preceded by its line break, so the text ends without one and DOCUMENT_END supplies
// it. For "{a}\n{b}\n" the line ends are at 3 and 7, start moves 0, 4, 8, and the loop stops at
// the size of 8 without adding an empty row.
std::string documentRows(std::string_view lines, bool first) {
  std::string joined;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    joined += first ? "\n" : ",\n";
    joined += lines.substr(start, end - start);
    first = false;
    start = end + 1;
  }
  return joined;
}

std::string headerText(BatchMode mode, TableEncoding encoding) {
  if (encoding != TableEncoding::Csv) return "";
  std::string header;
  for (const std::string& column : batchColumns(mode)) header += (header.empty() ? "" : ",") + column;
  return header + "\n";
}

std::string rowText(BatchMode mode, TableEncoding encoding, const BatchRow& row) {
  const std::vector<std::string> columns = batchColumns(mode);
  std::string line;
  if (encoding == TableEncoding::Csv) {
    for (std::size_t k = 0; k < columns.size(); ++k) line += (k == 0 ? "" : ",") + csvText(row.cells[k]);
    return line + "\n";
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    // Skipped cells add nothing to the line, so the test for an empty line below still opens the
    // brace at the first cell actually written.
    if (std::holds_alternative<std::monostate>(row.cells[k])) continue;
    line += (line.empty() ? "{" : ", ") + jsonText(nlohmann::json(columns[k])) + ": " + cellJson(row.cells[k]);
  }
  return line + "}\n";
}

std::optional<RowKey> rowKeyOf(BatchMode mode, TableEncoding encoding, std::string_view line) {
  if (encoding != TableEncoding::Csv) {
    // The false argument makes a parse failure return a discarded value instead of throwing. That
    // value is not an object, so a line cut short gives no key.
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object() || !object.contains("id") || !object.contains("row")) return std::nullopt;
    if (!object["id"].is_string() || !object["row"].is_string()) return std::nullopt;
    // Frequency and set rows carry no status, so a missing one gives an empty string and the row
    // still has a key.
    const std::string status = object.contains("status") && object["status"].is_string() ? object["status"].get<std::string>() : "";
    return RowKey{object["id"].get<std::string>(), object["row"].get<std::string>(), status};
  }
  // The header has the right number of fields and would otherwise pass as a row whose id is "id".
  if (std::string(line) + "\n" == headerText(mode, encoding)) return std::nullopt;
  const std::vector<std::string> fields = csvFields(line);
  if (fields.size() != batchColumns(mode).size()) return std::nullopt;
  // csvFields has already removed the double quotes, and csvTextOf now takes off the leading
  // single quote, so the id compares equal to the one first given: '=A becomes =A.
  return RowKey{csvTextOf(fields[ID]), csvTextOf(fields[ROW]), csvTextOf(fields[STATUS])};
}

}  // namespace dft::kit
