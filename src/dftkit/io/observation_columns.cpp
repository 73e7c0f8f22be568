#include "dftkit/io/observation_columns.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dftkit/io/input_error.h"
#include "dftkit/io/number_text.h"
#include "dftkit/science/series_sets.h"

namespace dft::kit {
namespace {

void checkCount(std::size_t count, std::string_view name, std::optional<std::size_t> observations) {
  const std::string prefix(name);
  if (observations && count < *observations) {
    throw InputError(prefix + " holds " + std::to_string(count) + " observations, fewer than the " +
                     std::to_string(*observations) + " asked for");
  }
  if (count < science::FEWEST_OBSERVATIONS) {
    throw InputError(prefix + " holds " + std::to_string(count) + (count == 1 ? " observation" : " observations") +
                     "; a fit needs at least " + std::to_string(science::FEWEST_OBSERVATIONS));
  }
}

// Arrays handed over whole (from Python, a cluster's tasks) bring what no
// file reader lets through: a NaN gives every sum NaN, and an error of 0 or
// below an infinite or a meaningless weight.
void checkValues(const ObservationColumns& columns, std::string_view name) {
  const auto refuse = [&](std::size_t j, const char* what, double value, const char* rule) {
    throw InputError(std::string(name) + ": observation " + std::to_string(j + 1) + " has " + what + " of " +
                     shortNumber(value, 6) + "; " + rule);
  };
  constexpr const char* FINITE = "times, values and errors must be finite numbers: leave such observations out";
  for (std::size_t j = 0; j < columns.times.size(); ++j) {
    if (!std::isfinite(columns.times[j])) refuse(j, "a time", columns.times[j], FINITE);
    if (!std::isfinite(columns.values[j])) refuse(j, "a value", columns.values[j], FINITE);
  }
  for (std::size_t j = 0; j < columns.errors.size(); ++j) {
    if (!std::isfinite(columns.errors[j])) refuse(j, "an error", columns.errors[j], FINITE);
    if (!(columns.errors[j] > 0)) refuse(j, "an error", columns.errors[j], "errors must be positive");
  }
}

}  // namespace

science::DataSeries seriesFromColumns(ObservationColumns columns, std::string_view name,
                                      std::optional<std::size_t> observations, std::optional<double> epoch) {
  checkCount(columns.times.size(), name, observations);
  checkValues(columns, name);
  const auto [first, last] = std::minmax_element(columns.times.begin(), columns.times.end());
  if (!(*last - *first > 0)) throw InputError(std::string(name) + ": the times span 0 days; a frequency needs a span");
  science::DataSeries series;
  series.epoch = epoch.value_or(*first + (*last - *first) / 2);
  // The difference is taken once, here, in double precision: at a BJD of
  // 2.46 million days it is exact to the last bit the file's time holds.
  series.times.reserve(columns.times.size());
  for (double time : columns.times) series.times.push_back(time - series.epoch);
  series.storedTimes = std::move(columns.times);
  series.values = std::move(columns.values);
  series.errors = std::move(columns.errors);
  if (!columns.setLabels.empty()) science::setsFromLabels(series, columns.setLabels);
  return series;
}

}  // namespace dft::kit
