/*
 * Splits a table of many series into one comma-separated text per id, with the id column taken
 * out, so that each can be read as a table of its own. Rows go to their group through a map from
 * id to position, which keeps the groups in order of first appearance. Since the new tables are
 * one column narrower, choiceWithoutColumn adapts a column choice to them, given the number from
 * idColumnNumber. That number and the column removed agree because both come from headerIndex.
 */
#include "dftkit/io/table_groups.h"

#include <charconv>
#include <map>

#include "dftkit/io/checked_number.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/quoted_text.h"

namespace dft::kit {
namespace {

// The lines of the text (tableLines: a quoted field may span lines), comment
// and blank lines left out.
std::vector<std::string_view> dataLines(std::string_view text, std::string_view name) {
  // These views outlive the list of TableLine they are copied from, so they hold only as long as
  // the caller's text does.
  std::vector<std::string_view> lines;
  for (const TableLine& line : tableLines(text, name)) {
    if (line.text.empty() || line.text.front() == '#') continue;
    lines.push_back(line.text);
  }
  return lines;
}

// The fields but one, comma-separated; a field a comma, a quote or a line
// end would split is quoted, a quote in it doubled (as tableFields reads it back).
std::string joinedWithout(const std::vector<std::string>& fields, std::size_t skipped) {
  std::string line;
  // A flag is needed because an empty line does not mean that no field was written: the fields
  // "a", "", "2" without the first must give ",2", not "2".
  bool first = true;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k == skipped) continue;
    if (!first) line += ',';
    first = false;
    if (fields[k].find_first_of(",\"\r\n") == std::string::npos) {
      line += fields[k];
      continue;
    }
    line += '"';
    for (char c : fields[k]) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + "\n";
}

// Gives the column's index from 0. The name must match exactly, and of several columns with the
// same name the first is taken.
std::size_t headerIndex(const std::vector<std::string_view>& lines, std::string_view name, std::string_view idColumn) {
  if (lines.empty()) throw InputError(std::string(name) + " holds no rows");
  const std::vector<std::string> header = tableFields(lines.front());
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k] == idColumn) return k;
  }
  std::string columns;
  for (const std::string& field : header) columns += (columns.empty() ? "" : ", ") + field;
  throw InputError(std::string(name) + " has no column '" + std::string(idColumn) + "' in its header line; its first line holds " +
                   columns);
}

}  // namespace

std::size_t idColumnNumber(std::string_view text, std::string_view name, std::string_view idColumn) {
  return headerIndex(dataLines(text, name), name, idColumn) + 1;
}

std::vector<TableGroup> groupTableRows(std::string_view text, std::string_view name, std::string_view idColumn) {
  const std::vector<std::string_view> lines = dataLines(text, name);
  const std::size_t idIndex = headerIndex(lines, name, idColumn);
  // Built once and copied into each new group as the start of its text.
  const std::string header = joinedWithout(tableFields(lines.front()), idIndex);
  std::vector<TableGroup> groups;
  std::map<std::string, std::size_t> groupOfId;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = tableFields(lines[i]);
    // The size test comes first, so a row too short to reach the id column is refused before it is
    // indexed.
    if (fields.size() <= idIndex || fields[idIndex].empty()) {
      throw InputError(std::string(name) + ": a row without its " + std::string(idColumn) + ": " + quotedText(lines[i]));
    }
    // groups.size() is the position a new group is about to get; for a known id it is ignored and
    // the stored one is found. Ids a, b, a give 0, 1 and 0 again. Positions stay valid when the
    // vector grows, where pointers to its elements would not.
    auto [at, added] = groupOfId.try_emplace(fields[idIndex], groups.size());
    if (added) groups.push_back({fields[idIndex], header});
    groups[at->second].text += joinedWithout(fields, idIndex);
  }
  return groups;
}

// With the id in column 2, a choice of "3" becomes "2", while "1" and a name such as "flux" stay
// as they are.
ColumnChoice choiceWithoutColumn(const ColumnChoice& choice, std::size_t idNumber) {
  auto shifted = [&](const std::string& column) {
    // A name, or a number the reading refuses itself, stays as given.
    const std::optional<std::uint64_t> number = decimalValue(column);
    if (!number || *number <= idNumber) return column;
    return std::to_string(*number - 1);
  };
  return {shifted(choice.time), shifted(choice.value), shifted(choice.error), choice.noWeights, shifted(choice.set)};
}

}  // namespace dft::kit
