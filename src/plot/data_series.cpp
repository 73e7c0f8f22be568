/*
 * Turns the text of a data file into the columns of a DataSeries, refusing with InputError what a
 * later fit could not use. readDataSeries only loads the text; the checks are in
 * dataSeriesFromText, so both ways in obey the same rules.
 */
#include "plot/data_series.h"

#include <algorithm>

#include "plot/plot_input.h"

namespace dft::plot {

// Takes the extremes, so the times need not be in order.
double DataSeries::span() const {
  if (times.empty()) return 0;
  const auto [low, high] = std::minmax_element(times.begin(), times.end());
  return *high - *low;
}

DataSeries dataSeriesFromText(std::string text, std::string_view name, std::optional<std::size_t> observations,
                              std::ostream& warnings) {
  DataSeries series;
  // Must come before the text is moved away below. A single CR anywhere keeps the default CR LF.
  if (text.find('\r') == std::string::npos) series.recordEnd = "\n";
  const RealRecords records = readRealRecords(std::move(text), name, 2, observations);
  const std::size_t count = records.values.size();
  const std::string prefix(name);
  if (observations && count < *observations) {
    throw InputError(prefix + " holds " + std::to_string(count) + " observations, fewer than the " +
                     std::to_string(*observations) + " asked for");
  }
  if (count < FEWEST_OBSERVATIONS) {
    throw InputError(prefix + " holds " + std::to_string(count) + (count == 1 ? " observation" : " observations") +
                     "; a fit needs at least " + std::to_string(FEWEST_OBSERVATIONS));
  }
  for (const std::vector<float>& record : records.values) {
    series.storedTimes.push_back(record[0]);
    series.times.push_back(record[0]);
    series.values.push_back(record[1]);
  }
  // Written as a negation so that a NaN span is refused too.
  if (!(series.span() > 0)) throw InputError(prefix + ": the times span 0 days; a frequency needs a span");
  warnIfUnended(records, name, warnings);
  return series;
}

DataSeries readDataSeries(const std::string& path, std::optional<std::size_t> observations, std::ostream& warnings) {
  return dataSeriesFromText(fileText(path), path, observations, warnings);
}

}  // namespace dft::plot
