// The dialogue's records as data files mostly hold them, numbers between
// blanks, read without the general reader's byte-by-byte machinery.
#pragma once

#include <span>
#include <string_view>

namespace dft::kit {

/// Fills `values` from a record's line (its text before the LF) as
/// readFreeForm fills doubles, when the line begins with values.size()
/// numbers between blanks and TABs (the rest of the record unread, as the
/// reader leaves it); false, `values` left as they were, for any line that
/// needs the general reader: a comma, slash, repeat, quote or parenthesis
/// among those numbers, fewer numbers, one that is no number, or more than
/// eight values asked for.
/// plainRecordValues("  2459000.5\t1.25 x\r", two) gives {2459000.5, 1.25}.
bool plainRecordValues(std::string_view line, std::span<double> values);

}  // namespace dft::kit
