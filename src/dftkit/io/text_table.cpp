#include "dftkit/io/text_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "dftkit/io/checked_number.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/quoted_text.h"
#include "recordio/free_form_reader.h"

namespace dft::kit {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The ways tables write a missing value.
bool isMissing(std::string_view field) { return field.empty() || lowered(field) == "nan"; }

bool looksLikeName(std::string_view field) {
  return !field.empty() && std::isalpha(static_cast<unsigned char>(field.front())) && !isMissing(field);
}

using Line = TableLine;

// The lines and, when the text ends inside quotes, the line whose quote was never closed.
struct SplitText {
  std::vector<Line> lines;
  std::optional<std::size_t> unclosedQuoteLine;
};

// 1. A line ends at a LF outside double quotes; a comment line at its LF
// whatever it holds. Every quote opens or closes ("" inside a field is a
// close and an open), as tableFields reads them.
SplitText splitLines(std::string_view text) {
  SplitText split;
  std::size_t start = 0, number = 1;
  while (start < text.size()) {
    const std::size_t first = text.find_first_not_of(" \t", start);
    const bool comment = first != std::string_view::npos && text[first] == '#';
    const std::size_t startNumber = number;
    bool quoted = false;
    std::size_t end = start;
    for (; end < text.size(); ++end) {
      if (text[end] == '"' && !comment) quoted = !quoted;
      if (text[end] != '\n') continue;
      ++number;
      if (!quoted) break;
    }
    if (quoted) split.unclosedQuoteLine = startNumber;
    split.lines.push_back(Line{startNumber, trimmed(text.substr(start, end - start))});
    if (end == text.size()) break;
    start = end + 1;
  }
  return split;
}

std::vector<Line> linesOf(std::string_view text) { return splitLines(text).lines; }

bool isComment(const Line& line) { return !line.text.empty() && line.text.front() == '#'; }

// The table's layout: its column names (empty when it has none), and where
// its rows begin.
struct Layout {
  std::vector<std::string> names;
  std::size_t firstRow = 0;  ///< index into the lines
};

// A first line with a name in it is the header; so is the last comment line
// before the first row when it names as many columns as the row has (what
// numpy's savetxt and astropy's commented header write).
Layout layoutOf(const std::vector<Line>& lines) {
  Layout layout;
  std::optional<std::size_t> lastComment;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text.empty()) continue;
    if (isComment(lines[i])) {
      lastComment = i;
      continue;
    }
    const std::vector<std::string> fields = tableFields(lines[i].text);
    if (std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return looksLikeName(f); })) {
      layout.names = fields;
      layout.firstRow = i + 1;
      return layout;
    }
    layout.firstRow = i;
    if (lastComment) {
      const std::vector<std::string> names = tableFields(lines[*lastComment].text.substr(1));
      if (names.size() == fields.size() &&
          std::all_of(names.begin(), names.end(), [](const std::string& n) { return looksLikeName(n); })) {
        layout.names = names;
      }
    }
    return layout;
  }
  layout.firstRow = lines.size();
  return layout;
}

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
double fieldValue(const std::string& field, std::size_t index, std::string_view tableName, const Line& line) {
  if (isMissing(field)) return std::numeric_limits<double>::quiet_NaN();
  const Converted<double> converted = convertDouble(field);
  if (converted.failure) {
    throw InputError(placeOf(tableName, line) + ": " + (*converted.failure == FailureNumber::RealOutOfRange
                                                            ? "a real out of range"
                                                            : "invalid real") +
                     " " + quotedText(field) + " in column " + std::to_string(index + 1));
  }
  return converted.value;
}

}  // namespace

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

bool isTextTable(std::string_view text, const ColumnChoice& choice) {
  if (choice.chosen()) return true;
  for (const Line& line : linesOf(text)) {
    if (line.text.empty()) continue;
    if (isComment(line)) return true;
    const std::vector<std::string> fields = tableFields(line.text);
    return fields.size() >= 3 ||
           std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return looksLikeName(f); });
  }
  return false;
}

std::vector<TableLine> tableLines(std::string_view text, std::string_view name) {
  SplitText split = splitLines(text);
  if (split.unclosedQuoteLine) {
    throw InputError(std::string(name) + ", line " + std::to_string(*split.unclosedQuoteLine) +
                     ": a double quote that is never closed");
  }
  return std::move(split.lines);
}

TableRead readTextTable(std::string_view text, std::string_view name, const ColumnChoice& choice,
                        std::optional<std::size_t> observations) {
  const std::vector<Line> lines = tableLines(text, name);
  const Layout layout = layoutOf(lines);
  TableRead read;
  if (layout.firstRow == lines.size()) return read;  // no rows: the count check says so
  const Chosen chosen =
      chosenColumns(choice, layout, tableFields(lines[layout.firstRow].text).size(), name);
  read.timeColumn = columnLabel(chosen.time, layout);
  read.valueColumn = columnLabel(chosen.value, layout);
  if (chosen.error) read.errorColumn = columnLabel(*chosen.error, layout);
  if (chosen.set) read.setColumn = columnLabel(*chosen.set, layout);
  read.errorsUnasked = chosen.errorsUnasked;
  const std::size_t needed =
      std::max({chosen.time, chosen.value, chosen.error.value_or(0), chosen.set.value_or(0)}) + 1;
  for (std::size_t i = layout.firstRow; i < lines.size(); ++i) {
    if (observations && read.columns.times.size() == *observations) break;
    const Line& line = lines[i];
    if (line.text.empty() || isComment(line)) continue;
    const std::vector<std::string> fields = tableFields(line.text);
    if (fields.size() < needed) {
      throw InputError(placeOf(name, line) + ": " + std::to_string(fields.size()) +
                       (fields.size() == 1 ? " field" : " fields") + ", but column " + std::to_string(needed) +
                       " is asked for");
    }
    const double time = fieldValue(fields[chosen.time], chosen.time, name, line);
    const double value = fieldValue(fields[chosen.value], chosen.value, name, line);
    const double error = chosen.error ? fieldValue(fields[*chosen.error], *chosen.error, name, line) : 1.0;
    const bool noSet = chosen.set && fields[*chosen.set].empty();
    if (std::isnan(time) || std::isnan(value) || std::isnan(error) || noSet) {
      ++read.dropped;
      continue;
    }
    if (!(error > 0)) {
      throw InputError(placeOf(name, line) + ": an error of " + fields[*chosen.error] + " in column " +
                       std::to_string(*chosen.error + 1) + "; errors must be positive");
    }
    read.columns.times.push_back(time);
    read.columns.values.push_back(value);
    if (chosen.error) read.columns.errors.push_back(error);
    if (chosen.set) read.columns.setLabels.push_back(fields[*chosen.set]);
  }
  return read;
}

}  // namespace dft::kit
