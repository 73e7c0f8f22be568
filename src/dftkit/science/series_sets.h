// The sets of a series (sites, nights, sectors), each with a zero point of
// its own: how observations are given their sets, each set's mean, the model
// that starts from those means, and the fitted zero points as reported.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dftkit/science/data_series.h"
#include "dftkit/science/sinusoid_fit.h"

namespace dft::science {

/// Sets by label, in the order each label first appears: labels {"b", "a",
/// "b"} give sets {0, 1, 0} named {"b", "a"}. One label alone leaves the series
/// one set (sets and names empty). std::invalid_argument unless one label per
/// observation.
void setsFromLabels(DataSeries& series, std::span<const std::string> labels);

/// A new set after every gap in time (in time order) longer than `gap` days,
/// named "1", "2", ... in time order: times {0, 1, 5, 6} with a gap of 2 give
/// sets {0, 0, 1, 1}. No gap that long leaves one set. A series of sets has
/// each set cut at its own gaps, the parts of set "A" named "A/1", "A/2".
void setsFromGaps(DataSeries& series, double gap);

/// Each set's weighted mean sum w x / sum w over its own observations (empty
/// weights: the plain mean), set 0 first; one set: weightedMean(values, weights).
std::vector<double> setMeans(std::span<const double> values, std::span<const double> weights,
                             std::span<const std::size_t> sets, std::size_t setCount);

/// The model with no term yet: each set's weighted mean as its zero point, where
/// the loop's first fit starts (and ends, the fit being linear).
SinusoidModel setMeansModel(const DataSeries& series, std::span<const double> weights, double epoch);

/// One set's zero point as fitted, with its error from the same covariance as
/// the terms' and, with --mc, the scatter of the refits' (as the terms' _mc).
struct SetZeroPoint {
  std::string name;
  std::size_t observations = 0;
  double value = 0;
  double error = 0;
  std::optional<double> monteCarloError{};  ///< none without Monte-Carlo refits
};

/// Every set's zero point from `fit`, named as `series` names them.
std::vector<SetZeroPoint> setZeroPoints(const DataSeries& series, const FitResult& fit);

/// How many observations each set holds: sets {0, 1, 1} give {1, 2}.
std::vector<std::size_t> setSizes(std::span<const std::size_t> sets, std::size_t setCount);

}  // namespace dft::science
