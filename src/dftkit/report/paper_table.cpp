/*
 * Turns a prewhitening result into the table of a paper, as LaTeX or Markdown. Both writers take
 * their text cells from paperRows, so the two formats show the same rounding and the same kind of
 * error and differ in markup alone. Cells are found by position: their order in rowOf, the header
 * texts and the column indices in latexTable have to change together. Each row also carries the
 * unrounded numbers, which the two writers leave unread.
 */
#include "dftkit/report/paper_table.h"

#include <cmath>
#include <limits>

#include "dftkit/io/number_text.h"
#include "dftkit/report/recommended_error.h"
#include "dftkit/report/value_error_text.h"

namespace dft::kit {
namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

PaperRow rowOf(std::size_t index, const science::FoundFrequency& found, ErrorKind kind) {
  const science::Sinusoid& fit = found.fit;
  const science::Sinusoid error = errorOf(found, kind);
  const double period = 1 / fit.frequency;
  const double sigmaP = periodError(fit.frequency, error.frequency);
  PaperRow row;
  row.cells = {"f" + std::to_string(index + 1),        valueWithError(fit.frequency, error.frequency),
               valueWithError(period, sigmaP),         valueWithError(fit.amplitude, error.amplitude),
               valueWithError(fit.phase, error.phase), printfText("%.1f", found.snr),
               fapText(found.fap, found.log10Fap),     found.mark};
  // One key per cell, in the cells' order. The name's key is its number, so f10 sorts after f2,
  // which as text it would not; the mark has none. The FAP's key is its logarithm, which still
  // tells terms apart where the probability is too small for a double: 1e-400 becomes 0, its
  // logarithm stays -400.
  row.keys = {
      static_cast<double>(index + 1), fit.frequency, period, fit.amplitude, fit.phase, found.snr, found.log10Fap, NONE};
  return row;
}

// Math mode for a number: a true minus, and the parentheses as they are.
std::string latexNumber(const std::string& text) { return text == "-" ? "--" : "$" + text + "$"; }

// "1.2e-40" -> "$1.2\times10^{-40}$"; "0.012" as it is.
std::string latexFap(const std::string& text) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return latexNumber(text);
  // stoi drops a plus sign and leading zeros: "3.1e-05" gives -5, hence 10^{-5}.
  const int exponent = std::stoi(text.substr(e + 1));
  return "$" + text.substr(0, e) + "\\times10^{" + std::to_string(exponent) + "}$";
}

}  // namespace

std::vector<PaperRow> paperRows(const science::Prewhitening& result) {
  // Chosen once for the whole result, so that no table mixes two kinds of error in its rows.
  const ErrorKind kind = recommendedError(result);
  std::vector<PaperRow> rows;
  for (std::size_t i = 0; i < result.found.size(); ++i) rows.push_back(rowOf(i, result.found[i], kind));
  return rows;
}

std::string latexEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      // The braces added here are not escaped in turn, because the loop reads the input and
      // appends elsewhere; replacing in place, one special character after another, would escape
      // them again.
      case '\\':
        escaped += "\\textbackslash{}";
        break;
      case '~':
        escaped += "\\textasciitilde{}";
        break;
      case '^':
        escaped += "\\textasciicircum{}";
        break;
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
      case '{':
      case '}':
        escaped += '\\';
        escaped += c;
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string latexTable(const std::string& name, const science::Prewhitening& result) {
  std::string table = "% " + name + ": " + std::to_string(result.found.size()) + " frequencies by prewhitening\n";
  table += "\\begin{tabular}{lrrrrrrl}\n\\hline\n";
  table += " & $f$ (c/d) & $P$ (d) & $A$ & $\\phi$ & S/N & FAP & \\\\\n\\hline\n";
  for (const PaperRow& row : paperRows(result)) {
    const std::vector<std::string>& cells = row.cells;
    // The name without its "f" becomes the subscript: "f12" -> "$f_{12}$".
    table += "$f_{" + cells[0].substr(1) + "}$";
    for (std::size_t column = 1; column <= 5; ++column) {
      table += " & " + latexNumber(cells[column]);
    }
    table += " & " + latexFap(cells[6]) + " & " + latexEscaped(cells[7]) + " \\\\\n";
  }
  table += "\\hline\n\\multicolumn{8}{l}{" + latexEscaped(recommendedErrorNote(result)) + "}\n\\end{tabular}\n";
  return table;
}

std::string markdownTable(const std::string& name, const science::Prewhitening& result) {
  std::string table = "| " + std::string(PAPER_COLUMNS[0]);
  for (std::size_t column = 1; column < PAPER_COLUMN_COUNT; ++column)
    table += std::string(" | ") + PAPER_COLUMNS[column];
  table += " |\n|:---|---:|---:|---:|---:|---:|---:|:---|\n";
  for (const PaperRow& row : paperRows(result)) {
    table += "|";
    for (const std::string& cell : row.cells) table += " " + (cell.empty() ? std::string() : cell) + " |";
    table += "\n";
  }
  table += "\n" + name + ": " + recommendedErrorNote(result) + "\n";
  return table;
}

}  // namespace dft::kit
