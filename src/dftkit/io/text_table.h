// Text tables of observations as astronomers keep them: fields between
// blanks, TABs or commas, "#" comment lines, a line of column names, and the
// columns of time, value and error chosen by number or by name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dftkit/io/observation_columns.h"

namespace dft::kit {

/// Which columns hold what: a number counted from 1 ("3") or a name of the
/// header line ("mag_err"); empty: the default (time 1, value 2, errors 3
/// when the table has a third column and `noWeights` is false).
struct ColumnChoice {
  std::string time;
  std::string value;
  std::string error;
  bool noWeights = false;  ///< no errors taken, every weight equal
  /// The column whose values (any text: "LaPalma", "3") tell the sets apart;
  /// empty: none, one set.
  std::string set{};
  bool chosen() const { return !time.empty() || !value.empty() || !error.empty() || !set.empty(); }
};

/// What a table gave: its columns, and how they were found.
struct TableRead {
  ObservationColumns columns;
  std::string timeColumn, valueColumn, errorColumn;  ///< as named: "bjd" or "column 1"; error empty: none
  std::string setColumn;                             ///< as named; empty: no set column
  bool errorsUnasked = false;  ///< the third column was taken as errors by default
  std::size_t dropped = 0;     ///< rows with an empty or NaN field among those used
};

/// One line of a table: its number in the text (from 1) and what it holds,
/// trimmed of blanks and its CR; a field in double quotes may span lines.
struct TableLine {
  std::size_t number = 0;
  std::string_view text;
};

/// The lines of `text`: a LF ends one unless it stands inside double quotes;
/// a comment line ("#" first) ends at its LF whatever it holds. Throws
/// InputError when the text ends inside quotes, naming the line where they
/// opened: "T.CSV, line 4: a double quote that is never closed".
/// "a,\"x\ny\"\nb,2\n" gives {1, "a,\"x\ny\""} and {3, "b,2"}.
std::vector<TableLine> tableLines(std::string_view text, std::string_view name);

/// Whether `text` is a table rather than the dialogue's records: a "#"
/// comment line, a header line (a field that begins with a letter other than
/// a NaN) or three fields or more on its first line, or `choice` names a column.
/// "1 2\n" is no table; "1 2 0.1\n", "# t v\n1 2\n" and "time,mag\n1,2\n" are.
bool isTextTable(std::string_view text, const ColumnChoice& choice);

/// Reads the first `observations` usable rows (all when none). A row with an
/// empty or NaN field among those chosen is dropped and counted. Throws
/// InputError naming `name` and the line (tableLines; a field quoted by
/// quotedText): "T.CSV, line 4: invalid real \"1.5x\" in column 2", "T.CSV, line 4: 2 fields, but column 3 is asked
/// for", "T.CSV, line 4: an error of 0 in column 3; errors must be positive",
/// "T.CSV has no column 'flux'; its columns are time, mag, err".
/// "# t v e\n1 2 0.1\n2 nan 0.1\n" gives one row, one dropped, errors "e".
/// A set column gives each kept row's label (its field as written; an empty
/// one drops the row): "t,v,site\n1,2,A\n" gives labels {"A"}, no errors.
TableRead readTextTable(std::string_view text, std::string_view name, const ColumnChoice& choice,
                        std::optional<std::size_t> observations);

/// The fields of one line: a line with a comma (outside quotes) is split at
/// its commas alone, the blanks around each field trimmed, and two commas
/// make an empty field; any other line is split at blanks and TABs. A field
/// in double quotes holds what stands between them, "" for a quote:
/// "1, 2,,\"x\"" -> {"1", "2", "", "x"}; "HD 12345, 2.5" -> {"HD 12345", "2.5"}.
std::vector<std::string> tableFields(std::string_view line);

}  // namespace dft::kit
