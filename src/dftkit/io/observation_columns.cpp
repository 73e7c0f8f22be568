#include "dftkit/io/observation_columns.h"

#include <algorithm>
#include <string>

#include "dftkit/io/input_error.h"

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

}  // namespace

science::DataSeries seriesFromColumns(ObservationColumns columns, std::string_view name,
                                      std::optional<std::size_t> observations, std::optional<double> epoch) {
  checkCount(columns.times.size(), name, observations);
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
  return series;
}

}  // namespace dft::kit
