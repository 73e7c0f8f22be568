/*
 * Words the zero points and the unit of a series for two outputs, the aligned text table and the
 * CSV. hasSetRows decides for both whether sets appear, so the CSV's header, term rows and set
 * rows agree on their columns as long as they are given the same result. The unit is written
 * whether or not there are sets.
 */
#include "dftkit/report/set_report.h"

#include <algorithm>

#include "dftkit/io/number_text.h"
#include "dftkit/report/csv_text.h"
#include "dftkit/report/value_error_text.h"

namespace dft::kit {
namespace {

// A count right-aligned in 7 columns: "    412".
std::string countText(std::size_t count) {
  const std::string digits = std::to_string(count);
  // Sizes are unsigned, so the test keeps 7 - size from wrapping; a count of 8 digits or more goes
  // out unpadded.
  return std::string(digits.size() < 7 ? 7 - digits.size() : 0, ' ') + digits;
}

// The unit's field: empty while the values are the file's own.
std::string unitField(const science::DataSeries& series) { return "," + csvField(series.unit); }

}  // namespace

std::string zeroPointText(double value, double error, std::optional<double> monteCarloError) {
  // A Monte-Carlo error of 0 is passed over, so that it cannot set the rounding; with 0.00021 and
  // 0.00025 the value is rounded to 0.00021.
  const double smaller = monteCarloError && *monteCarloError > 0 ? std::min(error, *monteCarloError) : error;
  return valueToError(value, smaller);
}

std::string zeroPointErrorText(double error, std::optional<double> monteCarloError) {
  std::string text = "+- " + roundedError(error);
  if (monteCarloError) text += " (mc " + roundedError(*monteCarloError) + ")";
  return text;
}

std::string setsHeading(const SeriesReport& input, const science::DataSeries& series,
                        const science::Prewhitening& result) {
  std::string text;
  if (!series.unit.empty()) {
    text += "values in " + series.unit +
            (hasSetRows(result) ? ", each set relative to its own level\n" : ", relative to the series' level\n");
  }
  // The unit line above stands without sets too, so this return must come after it.
  if (!hasSetRows(result)) return text;
  const auto& points = result.setZeroPoints;
  text += "zero points of " + std::to_string(points.size()) + " sets";
  if (!input.setColumn.empty()) text += " (column " + input.setColumn + ")";
  text += ", fitted with the terms:\n";
  std::size_t width = 0;
  // The longest name sets the column, which keeps width - size below from wrapping.
  for (const science::SetZeroPoint& point : points) width = std::max(width, point.name.size());
  for (const science::SetZeroPoint& point : points) {
    text += "  " + point.name + std::string(width - point.name.size(), ' ') + " " +
            countText(point.observations) + " obs  " +
            zeroPointText(point.value, point.error, point.monteCarloError) + " " +
            zeroPointErrorText(point.error, point.monteCarloError) + "\n";
  }
  return text;
}

bool hasSetRows(const science::Prewhitening& result) { return !result.setZeroPoints.empty(); }

std::string setsCsvHeader(const science::Prewhitening& result) {
  return std::string(hasSetRows(result) ? ",set" : "") + ",unit";
}

std::string setsCsvTermFields(const science::DataSeries& series, const science::Prewhitening& result) {
  return std::string(hasSetRows(result) ? "," : "") + unitField(series);
}

std::string setsCsvRows(const science::DataSeries& series, const science::Prewhitening& result,
                        std::size_t emptyColumns, const std::string& epochText, std::string (*numberText)(double)) {
  std::string rows;
  const auto& points = result.setZeroPoints;
  for (std::size_t s = 0; s < points.size(); ++s) {
    // After "s1" come emptyColumns + 1 commas, the last of them opening the epoch field:
    // emptyColumns = 2 gives "s1,,,epoch". The set and unit fields need no test here, as the loop
    // runs only when the header has a set column.
    rows += "s" + std::to_string(s + 1) + std::string(emptyColumns, ',') + "," + epochText + "," +
            numberText(points[s].value) + "," + numberText(points[s].error) + "," +
            (points[s].monteCarloError ? numberText(*points[s].monteCarloError) : "") + "," + csvField(points[s].name) +
            unitField(series) + "\n";
  }
  return rows;
}

}  // namespace dft::kit
