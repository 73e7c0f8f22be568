#include "dftkit/io/text_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "dftkit/io/checked_number.h"
#include "dftkit/io/double_text.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/quoted_text.h"
#include "dftkit/io/table_line_reader.h"
#include "recordio/free_form_reader.h"

namespace dft::kit {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The ways tables write a missing value.
bool isMissing(std::string_view field) {
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return field.empty() || (field.size() == 3 && lower(field[0]) == 'n' && lower(field[1]) == 'a' && lower(field[2]) == 'n');
}

bool looksLikeName(std::string_view field) {
  return !field.empty() && std::isalpha(static_cast<unsigned char>(field.front())) && !isMissing(field);
}

using Line = TableLine;

bool isComment(const Line& line) { return !line.text.empty() && line.text.front() == '#'; }

// The table's layout: its column names, empty when it has none.
struct Layout {
  std::vector<std::string> names;
};

std::string columnList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// The index (from 0) of the column `asked` names, by number or by name: the
// exact name first, then one that differs only in case.
std::size_t columnIndex(const std::string& asked, const Layout& layout, std::string_view tableName) {
  try {
    if (const std::optional<std::uint64_t> number = columnNumber(asked)) return *number - 1;
  } catch (const NumberTextError& error) {
    throw InputError(std::string(error.what()) + " (" + std::string(tableName) + ")");
  }
  if (layout.names.empty()) {
    throw InputError(std::string(tableName) + " has no line of column names; name the column '" + asked +
                     "' by its number");
  }
  const auto exact = std::find(layout.names.begin(), layout.names.end(), asked);
  if (exact != layout.names.end()) return static_cast<std::size_t>(exact - layout.names.begin());
  const auto folded = std::find_if(layout.names.begin(), layout.names.end(),
                                   [&](const std::string& name) { return lowered(name) == lowered(asked); });
  if (folded != layout.names.end()) return static_cast<std::size_t>(folded - layout.names.begin());
  throw InputError(std::string(tableName) + " has no column '" + asked + "'; its columns are " +
                   columnList(layout.names));
}

std::string columnLabel(std::size_t index, const Layout& layout) {
  if (index < layout.names.size()) return layout.names[index];
  return "column " + std::to_string(index + 1);
}

// The columns the reading takes: time, value and, when any, the errors.
struct Chosen {
  std::size_t time = 0, value = 1;
  std::optional<std::size_t> error;
  std::optional<std::size_t> set;
  bool errorsUnasked = false;
};

Chosen chosenColumns(const ColumnChoice& choice, const Layout& layout, std::size_t firstRowFields,
                     std::string_view tableName) {
  Chosen chosen;
  if (!choice.time.empty()) chosen.time = columnIndex(choice.time, layout, tableName);
  if (!choice.value.empty()) chosen.value = columnIndex(choice.value, layout, tableName);
  if (!choice.set.empty()) chosen.set = columnIndex(choice.set, layout, tableName);
  if (choice.noWeights) return chosen;
  if (!choice.error.empty()) {
    chosen.error = columnIndex(choice.error, layout, tableName);
  } else if (firstRowFields >= 3 && chosen.time != 2 && chosen.value != 2 && chosen.set != 2) {
    chosen.error = 2;
    chosen.errorsUnasked = true;
  }
  return chosen;
}

std::string placeOf(std::string_view tableName, const Line& line) {
  return std::string(tableName) + ", line " + std::to_string(line.number);
}

// A field as a number by the same rules as every other reading; NaN when missing.
double fieldValue(std::string_view field, std::size_t index, std::string_view tableName, const Line& line) {
  if (isMissing(field)) return std::numeric_limits<double>::quiet_NaN();
  const Converted<double> converted = doubleFromText(field);
  if (converted.failure) {
    throw InputError(placeOf(tableName, line) + ": " + (*converted.failure == FailureNumber::RealOutOfRange
                                                            ? "a real out of range"
                                                            : "invalid real") +
                     " " + quotedText(field) + " in column " + std::to_string(index + 1));
  }
  return converted.value;
}

// Whether a table's first line that is neither blank nor a comment makes it
// a table: three fields or more, or a name among them.
bool firstLineTellsTable(std::string_view line) {
  const std::vector<std::string> fields = tableFields(line);
  return fields.size() >= 3 ||
         std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return looksLikeName(f); });
}

// The header and the first row, found from the first lines.
struct Start {
  Layout layout;
  std::optional<Line> firstRow;  ///< none: the table has no rows; valid until the next line is taken
};

// A first line with a name in it is the header; so is the last comment line
// before the first row when it names as many columns as the row has (what
// numpy's savetxt and astropy's commented header write). The first row is
// the line after the header, whatever it holds.
Start startOf(TableLineReader& lines) {
  Start start;
  std::optional<std::string> lastComment;
  std::optional<Line> line = lines.next();
  for (; line && (line->text.empty() || isComment(*line)); line = lines.next()) {
    if (isComment(*line)) lastComment = std::string(line->text);
  }
  if (!line) return start;
  const std::vector<std::string> fields = tableFields(line->text);
  if (std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return looksLikeName(f); })) {
    start.layout.names = fields;
    start.firstRow = lines.next();
    return start;
  }
  start.firstRow = line;
  if (lastComment) {
    const std::vector<std::string> names = tableFields(std::string_view(*lastComment).substr(1));
    if (names.size() == fields.size() &&
        std::all_of(names.begin(), names.end(), [](const std::string& n) { return looksLikeName(n); })) {
      start.layout.names = names;
    }
  }
  return start;
}

// Room for the rows a file will give, judged from the bytes the rows so far
// took, so that the columns grow once instead of doubling (which would hold
// the old and the new copy at once).
constexpr std::size_t ROWS_BEFORE_ESTIMATE = 4096;

void reserveRows(ObservationColumns& columns, const TableLineReader& lines, std::uint64_t rowsStart,
                 std::optional<std::size_t> observations, bool errors, bool sets) {
  const std::size_t rows = columns.times.size();
  const double bytesPerRow = static_cast<double>(lines.consumed() - rowsStart) / static_cast<double>(rows);
  const double left = static_cast<double>(lines.size() - lines.consumed()) / bytesPerRow;
  std::size_t room = rows + static_cast<std::size_t>(left * 1.02) + 64;
  if (observations) room = std::min(room, *observations);
  columns.times.reserve(room);
  columns.values.reserve(room);
  if (errors) columns.errors.reserve(room);
  if (sets) columns.setLabels.reserve(room);
}

// The fields of one row: views into the line, or into `owned` when the line
// holds quotes.
void rowFields(std::string_view line, std::vector<std::string_view>& fields, std::vector<std::string>& owned) {
  if (plainTableFields(line, fields)) return;
  owned = tableFields(line);
  fields.assign(owned.begin(), owned.end());
}

}  // namespace

bool plainTableFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  if (line.find('"') != std::string_view::npos) return false;
  const auto trimBlanks = [](std::string_view field) {
    while (!field.empty() && isBlank(field.front())) field.remove_prefix(1);
    while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
    return field;
  };
  if (line.find(',') != std::string_view::npos) {
    // "1, 2,,x" -> "1", "2", "", "x": every comma ends a field.
    for (std::size_t start = 0;;) {
      const std::size_t comma = line.find(',', start);
      fields.push_back(trimBlanks(line.substr(start, comma == std::string_view::npos ? comma : comma - start)));
      if (comma == std::string_view::npos) return true;
      start = comma + 1;
    }
  }
  // "1  2\t3" -> "1", "2", "3": runs of blanks and TABs part them.
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    fields.push_back(line.substr(start, i - start));
  }
  return true;
}

std::vector<std::string> tableFields(std::string_view line) {
  // 1. The separator: a comma anywhere outside quotes makes this a line of
  // comma-separated fields, so a name such as "HD 12345" is one field.
  bool quoted = false;
  bool commas = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) commas = true;
  }
  const auto separates = [&](char c) { return commas ? c == ',' : isBlank(c); };
  // 2. The fields, each trimmed of the blanks around it; one in double quotes
  // holds whatever stands between them, "" standing for one quote.
  std::vector<std::string> fields;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < line.size() && isBlank(line[i])) ++i;
  };
  skipBlanks();
  while (i < line.size()) {
    std::string field;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') {
          field += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      while (i < line.size() && !separates(line[i])) ++i;  // anything after the closing quote
    } else {
      const std::size_t start = i;
      while (i < line.size() && !separates(line[i])) ++i;
      field = line.substr(start, i - start);
      while (!field.empty() && isBlank(field.back())) field.pop_back();
    }
    fields.push_back(std::move(field));
    skipBlanks();
    if (commas && i < line.size() && line[i] == ',') {
      ++i;
      skipBlanks();
      if (i == line.size()) fields.emplace_back();  // "1,2," ends in an empty field
    }
  }
  return fields;
}


bool isTextTable(TableLineReader& lines, const ColumnChoice& choice) {
  if (choice.chosen()) return true;
  for (std::optional<Line> line = lines.nextEvenUnclosed(); line; line = lines.nextEvenUnclosed()) {
    if (line->text.empty()) continue;
    return isComment(*line) || firstLineTellsTable(line->text);
  }
  return false;
}

bool isTextTable(std::string_view text, const ColumnChoice& choice) {
  TableLineReader lines(text, "");
  return isTextTable(lines, choice);
}

std::vector<TableLine> tableLines(std::string_view text, std::string_view name) {
  TableLineReader reader(text, name);
  std::vector<TableLine> lines;
  while (std::optional<TableLine> line = reader.next()) lines.push_back(*line);
  return lines;
}

TableRead readTextTable(TableLineReader& lines, std::string_view name, const ColumnChoice& choice,
                        std::optional<std::size_t> observations) {
  TableRead read;
  const Start start = startOf(lines);
  if (!start.firstRow) return read;  // no rows: the count check says so
  const Layout& layout = start.layout;
  const Chosen chosen = chosenColumns(choice, layout, tableFields(start.firstRow->text).size(), name);
  read.timeColumn = columnLabel(chosen.time, layout);
  read.valueColumn = columnLabel(chosen.value, layout);
  if (chosen.error) read.errorColumn = columnLabel(*chosen.error, layout);
  if (chosen.set) read.setColumn = columnLabel(*chosen.set, layout);
  read.errorsUnasked = chosen.errorsUnasked;
  const std::size_t needed =
      std::max({chosen.time, chosen.value, chosen.error.value_or(0), chosen.set.value_or(0)}) + 1;
  const std::uint64_t rowsStart = lines.consumed();
  std::vector<std::string_view> fields;
  std::vector<std::string> owned;
  bool reserved = false;
  for (std::optional<Line> line = start.firstRow; line;) {
    if (observations && read.columns.times.size() == *observations) break;
    if (!reserved && read.columns.times.size() == ROWS_BEFORE_ESTIMATE) {
      reserved = true;
      reserveRows(read.columns, lines, rowsStart, observations, chosen.error.has_value(), chosen.set.has_value());
    }
    if (!line->text.empty() && !isComment(*line)) {
      rowFields(line->text, fields, owned);
      if (fields.size() < needed) {
        throw InputError(placeOf(name, *line) + ": " + std::to_string(fields.size()) +
                         (fields.size() == 1 ? " field" : " fields") + ", but column " + std::to_string(needed) +
                         " is asked for");
      }
      const double time = fieldValue(fields[chosen.time], chosen.time, name, *line);
      const double value = fieldValue(fields[chosen.value], chosen.value, name, *line);
      const double error = chosen.error ? fieldValue(fields[*chosen.error], *chosen.error, name, *line) : 1.0;
      const bool noSet = chosen.set && fields[*chosen.set].empty();
      if (std::isnan(time) || std::isnan(value) || std::isnan(error) || noSet) {
        ++read.dropped;
      } else {
        if (!(error > 0)) {
          throw InputError(placeOf(name, *line) + ": an error of " + std::string(fields[*chosen.error]) +
                           " in column " + std::to_string(*chosen.error + 1) + "; errors must be positive");
        }
        read.columns.times.push_back(time);
        read.columns.values.push_back(value);
        if (chosen.error) read.columns.errors.push_back(error);
        if (chosen.set) read.columns.setLabels.emplace_back(fields[*chosen.set]);
      }
    }
    // The line after the last row kept is never taken: it may be anything.
    line = observations && read.columns.times.size() == *observations ? std::nullopt : lines.next();
  }
  return read;
}

TableRead readTextTable(std::string_view text, std::string_view name, const ColumnChoice& choice,
                        std::optional<std::size_t> observations) {
  TableLineReader lines(text, name);
  return readTextTable(lines, name, choice, observations);
}

}  // namespace dft::kit
