#include "dftkit/science/series_sets.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "dftkit/science/moments.h"
#include "dftkit/science/residual_correlation.h"

namespace dft::science {

void setsFromLabels(DataSeries& series, std::span<const std::string> labels) {
  if (labels.size() != series.times.size()) throw std::invalid_argument("the set labels are not one per observation");
  std::map<std::string, std::size_t> numbers;
  std::vector<std::string> names;
  std::vector<std::size_t> sets;
  sets.reserve(labels.size());
  for (const std::string& label : labels) {
    const auto [at, added] = numbers.try_emplace(label, names.size());
    if (added) names.push_back(label);
    sets.push_back(at->second);
  }
  if (names.size() <= 1) {
    series.sets.clear();
    series.setNames.clear();
    return;
  }
  series.sets = std::move(sets);
  series.setNames = std::move(names);
}

void setsFromGaps(DataSeries& series, double gap) {
  const std::vector<std::size_t> order = timeOrder(series.times);
  std::vector<std::size_t> sets(series.times.size(), 0);
  std::size_t set = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (series.times[order[k]] - series.times[order[k - 1]] > gap) ++set;
    sets[order[k]] = set;
  }
  if (set == 0) {
    series.sets.clear();
    series.setNames.clear();
    return;
  }
  series.sets = std::move(sets);
  series.setNames.clear();
  for (std::size_t s = 0; s <= set; ++s) series.setNames.push_back(std::to_string(s + 1));
}

std::vector<double> setMeans(std::span<const double> values, std::span<const double> weights,
                             std::span<const std::size_t> sets, std::size_t setCount) {
  // One set: the mean every other part of the analysis takes, to the bit.
  if (sets.empty() || setCount <= 1) return {weightedMean(values, weights)};
  std::vector<std::vector<double>> setValues(setCount), setWeights(setCount);
  for (std::size_t j = 0; j < values.size(); ++j) {
    setValues[sets[j]].push_back(values[j]);
    if (!weights.empty()) setWeights[sets[j]].push_back(weights[j]);
  }
  std::vector<double> means;
  for (std::size_t s = 0; s < setCount; ++s) means.push_back(weightedMean(setValues[s], setWeights[s]));
  return means;
}

SinusoidModel setMeansModel(const DataSeries& series, std::span<const double> weights, double epoch) {
  const std::vector<double> means = setMeans(series.values, weights, series.sets, series.setCount());
  SinusoidModel model{epoch, means.front(), {}};
  model.laterZeroPoints.assign(means.begin() + 1, means.end());
  return model;
}

std::vector<std::size_t> setSizes(std::span<const std::size_t> sets, std::size_t setCount) {
  std::vector<std::size_t> sizes(setCount, 0);
  for (std::size_t set : sets) ++sizes[set];
  return sizes;
}

std::vector<SetZeroPoint> setZeroPoints(const DataSeries& series, const FitResult& fit) {
  const std::size_t count = series.setCount();
  const std::vector<std::size_t> sizes =
      series.sets.empty() ? std::vector<std::size_t>{series.times.size()} : setSizes(series.sets, count);
  std::vector<SetZeroPoint> points;
  for (std::size_t s = 0; s < count; ++s) {
    SetZeroPoint point;
    point.name = s < series.setNames.size() ? series.setNames[s] : std::to_string(s + 1);
    point.observations = sizes[s];
    point.value = fit.model.zeroPointOf(s);
    point.error = s == 0 ? fit.zeroPointError : fit.laterZeroPointErrors[s - 1];
    points.push_back(std::move(point));
  }
  return points;
}

}  // namespace dft::science
