/*
 * Puts the source of a series into words for the other reports. inputLine joins the phrase from
 * layoutText with the columns, the errors and, if rows were dropped, their number and the reason
 * from droppedWhy. Everything comes from the SeriesReport passed in.
 */
#include "dftkit/report/input_summary.h"

namespace dft::kit {
namespace {

std::string droppedWhy(InputLayout layout) {
  return layout == InputLayout::FitsTable ? "a NaN, a nonzero QUALITY or an error not above 0"
                                          : "a NaN or an empty field";
}

}  // namespace

std::string layoutText(const SeriesReport& input) {
  switch (input.layout) {
    case InputLayout::DataRecords: return "data records";
    case InputLayout::TextTable: return "text table";
    case InputLayout::FitsTable: return "FITS table " + input.table;
  }
  return "";
}

std::string weightsText(const SeriesReport& input) {
  return input.errorColumn.empty() ? "equal" : "1 / " + input.errorColumn + "^2";
}

std::string inputLine(const SeriesReport& input) {
  // All three conditions must hold for the line to be left out: one dropped row or a named error
  // column brings it back even for data records.
  if (input.layout == InputLayout::DataRecords && input.errorColumn.empty() && input.dropped == 0) return "";
  std::string line = "input: " + layoutText(input) + "; time " + input.timeColumn;
  if (!input.timeReference.empty()) line += " (" + input.timeReference + ")";
  line += ", value " + input.valueColumn;
  line += input.errorColumn.empty() ? ", no errors" : ", errors " + input.errorColumn;
  if (input.errorsUnasked) line += " (taken by default; --no-weights to ignore)";
  if (input.dropped > 0) {
    line += "; " + std::to_string(input.dropped) + (input.dropped == 1 ? " row" : " rows") + " dropped (" +
            droppedWhy(input.layout) + ")";
  }
  return line;
}

}  // namespace dft::kit
