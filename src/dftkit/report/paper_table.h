// The table of terms for a paper: each value with its recommended error as
// value(error) (value_error_text.h), in LaTeX or Markdown, the error named
// in a note under it.
#pragma once

#include <string>
#include <vector>

#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// The paper table's columns: name, f (c/d), P (d), A, phase, S/N, FAP, mark.
inline constexpr const char* PAPER_COLUMNS[] = {"name", "f (c/d)", "P (d)", "A", "phase", "S/N", "FAP", "mark"};
inline constexpr std::size_t PAPER_COLUMN_COUNT = std::size(PAPER_COLUMNS);

/// One term's cells, in the columns' order: {"f1", "1.234568(12)",
/// "0.8100000(79)", "0.1000(12)", "0.2500(19)", "25.3", "1.2e-40", ""}, and
/// the numbers they were made from (NaN for the name and the mark), for
/// sorting.
struct PaperRow {
  std::vector<std::string> cells;
  std::vector<double> keys;
};

/// A row per term, the errors the recommended ones (recommended_error.h).
std::vector<PaperRow> paperRows(const science::Prewhitening& result);

/// The LaTeX table: a comment line naming the series, a tabular of the rows
/// with a header and rules (values in math mode, the minus a true minus),
/// and the errors' note as a last line across every column:
/// "\begin{tabular}{lrrrrrrl}\n\hline\n & $f$ (c/d) & ..." .
std::string latexTable(const std::string& name, const science::Prewhitening& result);

/// The Markdown (pipe) table, the note under it.
std::string markdownTable(const std::string& name, const science::Prewhitening& result);

/// `text` with LaTeX's special characters escaped: "a_b & 50%" -> "a\_b \& 50\%".
std::string latexEscaped(const std::string& text);

}  // namespace dft::kit
