/*
 * Divides a series into sets and carries each set's zero point from a starting mean to the
 * reported fit. Division by label and by time gaps both end in one numbering step, which differs
 * only in the order it walks the observations. A series of one set is stored with no set numbers
 * and no names, so the code here reads an empty list as "all in set 0". Means, sizes, model zero
 * points and fitted errors all follow that same set numbering, with set 0 held apart from the
 * later ones in the model and the fit.
 */
#include "dftkit/science/series_sets.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "dftkit/science/moments.h"
#include "dftkit/science/residual_correlation.h"

namespace dft::science {

namespace {

// Sets by label, numbered as each label first appears along `order` (the
// observations' indices in the order that numbers them).
void setsInOrder(DataSeries& series, std::span<const std::string> labels, std::span<const std::size_t> order) {
  std::map<std::string, std::size_t> numbers;
  std::vector<std::string> names;
  std::vector<std::size_t> sets(labels.size(), 0);
  for (std::size_t j : order) {
    // names.size() is the next free number; a label already seen keeps its own. Labels {"x", "x",
    // "y"} walked in the order {2, 0, 1} give sets {1, 1, 0} named {"y", "x"}.
    const auto [at, added] = numbers.try_emplace(labels[j], names.size());
    if (added) names.push_back(labels[j]);
    sets[j] = at->second;
  }
  // Cleared before the early return, so that an earlier division does not outlive a result of one
  // set.
  series.sets.clear();
  series.setNames.clear();
  if (names.size() <= 1) return;
  series.sets = std::move(sets);
  series.setNames = std::move(names);
}

}  // namespace

void setsFromLabels(DataSeries& series, std::span<const std::string> labels) {
  if (labels.size() != series.times.size()) throw std::invalid_argument("the set labels are not one per observation");
  std::vector<std::size_t> order(labels.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  setsInOrder(series, labels, order);
}

void setsFromGaps(DataSeries& series, double gap) {
  // 1. Each observation's part of its own set: the part counts up after
  // every gap between consecutive times of that set.
  const std::size_t setCount = series.setCount();
  const std::vector<std::size_t> order = timeOrder(series.times);
  const auto setOf = [&](std::size_t j) { return series.sets.empty() ? std::size_t{0} : series.sets[j]; };
  std::vector<std::size_t> part(series.times.size(), 0), parts(setCount, 0);
  std::vector<std::optional<double>> lastTime(setCount);
  for (std::size_t j : order) {
    const std::size_t set = setOf(j);
    // Times are compared within a set, so interleaved sets do not hide each other's gaps: with a
    // gap of 6, set A at 0 and 10 is cut even if set B has a time at 5. A spacing of exactly `gap`
    // does not cut.
    if (lastTime[set] && series.times[j] - *lastTime[set] > gap) ++parts[set];
    part[j] = parts[set];
    lastTime[set] = series.times[j];
  }
  // 2. Labels from the set and the part, numbered in time order.
  std::vector<std::string> labels(series.times.size());
  // A second pass, because whether a name needs a part number depends on the set's final count.
  // Set "A" at times 0, 1, 9 with a gap of 5 becomes "A/1", "A/1", "A/2"; a set without a cut
  // keeps its plain name.
  for (std::size_t j = 0; j < labels.size(); ++j) {
    const std::size_t set = setOf(j);
    if (series.setNames.empty()) {
      labels[j] = std::to_string(part[j] + 1);
    } else {
      labels[j] = parts[set] == 0 ? series.setNames[set] : series.setNames[set] + "/" + std::to_string(part[j] + 1);
    }
  }
  setsInOrder(series, labels, order);
}

std::vector<double> setMeans(std::span<const double> values, std::span<const double> weights,
                             std::span<const std::size_t> sets, std::size_t setCount) {
  // One set: the mean every other part of the analysis takes, to the bit.
  if (sets.empty() || setCount <= 1) return {weightedMean(values, weights)};
  // Without weights the weight lists stay empty, which asks weightedMean for the plain mean. Set
  // numbers index these lists directly, so each must be below setCount.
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
  // setMeans returns at least one mean, so front() is valid; with one set the later zero points
  // stay empty.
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
    // The later errors start at set 1, hence the shift by one; `fit` must have been made with this
    // series' sets.
    point.error = s == 0 ? fit.zeroPointError : fit.laterZeroPointErrors[s - 1];
    points.push_back(std::move(point));
  }
  return points;
}

}  // namespace dft::science
