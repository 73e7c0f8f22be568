// A text field of a CSV table, written so that it reads back as it was and
// that no spreadsheet runs it: a field a spreadsheet would take as a formula
// (beginning with =, +, -, @, TAB or CR) is neutralised with a leading single
// quote, which the spreadsheet shows as text and hides.
#pragma once

#include <string>
#include <string_view>

namespace dft::kit {

/// `text` as a CSV field. A text beginning with =, +, -, @, TAB, CR or a
/// single quote gets a single quote before it (so that csvTextOf can take
/// exactly one away again); such a text, and one holding a comma, a double
/// quote, a CR or a LF or beginning or ending with a blank, is put in double
/// quotes with each double quote doubled. Numbers of numeric columns are no
/// texts and never pass here. csvField("=SUM(A1)") == "\"'=SUM(A1)\"";
/// csvField("a,b") == "\"a,b\""; csvField("HD 1") == "HD 1".
std::string csvField(std::string_view text);

/// The text of a field csvField wrote, its quotes already removed: a leading
/// single quote taken away. csvTextOf("'=SUM(A1)") == "=SUM(A1)".
std::string csvTextOf(std::string_view field);

}  // namespace dft::kit
