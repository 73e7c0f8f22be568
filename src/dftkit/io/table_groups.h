// One table holding many series, told apart by an id column: the rows of
// each series as a table of its own, for the input layer to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dftkit/io/text_table.h"

namespace dft::kit {

/// One series of the table: its id and its rows, with the header line, as
/// a table without the id column.
struct TableGroup {
  std::string id;
  std::string text;
};

/// Splits `text` by the values of the column named `idColumn` in its header
/// line, the series in the order their ids first appear; comment lines and
/// blank lines are dropped. Throws InputError naming `name`: no header line,
/// no such column, a row without the id field.
/// "id,t,v\na,1,2\nb,1,5\na,2,3\n" gives {"a", "t,v\n1,2\n2,3\n"} and {"b", "t,v\n1,5\n"}.
std::vector<TableGroup> groupTableRows(std::string_view text, std::string_view name, std::string_view idColumn);

/// A column choice for the whole table made one for a group: a column number
/// past the id column counts one less, as the id column is no longer there;
/// a name or a number before it stays. The id column's number is from 1.
ColumnChoice choiceWithoutColumn(const ColumnChoice& choice, std::size_t idColumnNumber);

/// The number (from 1) of `idColumn` in the header of `text`; throws as groupTableRows.
std::size_t idColumnNumber(std::string_view text, std::string_view name, std::string_view idColumn);

}  // namespace dft::kit
