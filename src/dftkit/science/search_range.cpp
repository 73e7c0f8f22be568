/*
 * Finds the highest frequency worth searching from the observation times alone, and words the
 * result for the report. The sampling is first tried as a regular cadence, then by its short
 * spacings, with half the mean sampling rate as the floor. The default range then moves that top
 * onto the caller's frequency grid and cuts it if the grid would be too long. The basis, spacing
 * and cap recorded on the way are what the report text is built from.
 */
#include "dftkit/science/search_range.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace dft::science {
namespace {

// The spacings between consecutive distinct times, in time order.
std::vector<double> positiveSpacings(std::span<const double> times) {
  std::vector<double> sorted(times.begin(), times.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> spacings;
  for (std::size_t j = 1; j < sorted.size(); ++j) {
    // Repeated times are skipped, as a spacing of 0 would make 1 / (2 spacing) infinite: times {3,
    // 0, 1, 0} give {1, 2}.
    if (sorted[j] > sorted[j - 1]) spacings.push_back(sorted[j] - sorted[j - 1]);
  }
  return spacings;
}

// The value below which `share` of the (unsorted) values lie.
double quantile(std::vector<double> values, double share) {
  // The index is rounded down: a share of 0.5 of 10 values takes index 4, the fifth smallest. The
  // list must not be empty, or size() - 1 wraps round. It is taken by value because nth_element
  // reorders it.
  const std::size_t at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

SearchRange samplingRange(std::span<const double> times) {
  SearchRange range;
  const std::vector<double> spacings = positiveSpacings(times);
  // With fewer than two distinct times fmax stays 0. Past this point the time span is above 0 and
  // the quantiles have a value to pick.
  if (spacings.empty()) return range;
  const auto [first, last] = std::minmax_element(times.begin(), times.end());
  const double meanRate = static_cast<double>(times.size()) / (2 * (*last - *first));
  // 1. A regular cadence: most spacings at the median one.
  const double median = quantile(spacings, 0.5);
  const std::size_t atCadence = static_cast<std::size_t>(std::count_if(
      spacings.begin(), spacings.end(), [median](double s) { return std::abs(s - median) <= CADENCE_TOLERANCE * median; }));
  // Long gaps between runs do no harm while enough spacings agree: spacings {1, 1, 1, 10} have
  // median 1 and 3 of 4 at it, so fmax is 0.5.
  if (static_cast<double>(atCadence) >= CADENCE_SHARE * static_cast<double>(spacings.size())) {
    range.basis = RangeBasis::Cadence;
    range.spacing = median;
    range.fmax = 1 / (2 * median);
    range.nyquist = range.fmax;
  } else {
    // 2. Irregular: the short spacings a fair share of the pairs have.
    range.spacing = quantile(spacings, SPACING_QUANTILE);
    range.basis = RangeBasis::Spacings;
    range.fmax = 1 / (2 * range.spacing);
    // Repeated times count in N but give no spacing, so the mean rate can win: times 0, 1, 3 and
    // 6, each taken three times, allow 0.5 by their shortest spacing but 12 / (2 * 6) = 1 by the
    // mean rate.
    if (range.fmax < meanRate) {
      range.basis = RangeBasis::MeanRate;
      range.spacing = 0;
      range.fmax = meanRate;
    }
  }
  range.uncapped = range.fmax;
  return range;
}

SearchRange defaultSearchRange(std::span<const double> times, double fmin, double step, std::size_t most) {
  SearchRange range = samplingRange(times);
  // A last frequency within a millionth of a step of the top is still taken.
  const double steps = std::floor((range.fmax - fmin) / step + 1e-6);
  // Both ends are on the grid, so it holds steps + 1 frequencies. The comparison is made in
  // doubles, so a huge step count is never cast to an integer.
  if (steps + 1 > static_cast<double>(most)) {
    range.capped = true;
    range.fmax = fmin + step * static_cast<double>(most - 1);
  } else if (steps >= 0) {
    // If fmin lies above the top, steps is negative and fmax is left as the sampling gave it,
    // below fmin.
    range.fmax = fmin + step * steps;
  }
  return range;
}

std::string cadenceText(double days) {
  const double minutes = days * 24 * 60;
  // The limits are tested before rounding, so 59.99 s reads "60-s", not "1-min".
  if (minutes < 1) return formatted("%.3g", minutes * 60) + "-s";
  if (days < 1.0 / 24) return formatted("%.3g", minutes) + "-min";
  if (days < 1) return formatted("%.3g", days * 24) + "-h";
  return formatted("%.3g", days) + "-d";
}

std::string rangeText(double fmin, const SearchRange& range) {
  std::string text = formatted("%.6g", fmin) + " to " + formatted("%.6g", range.fmax) + " c/d, ";
  switch (range.basis) {
    case RangeBasis::Asked: text += "as asked (--fmax)"; break;
    case RangeBasis::Cadence: text += "from the " + cadenceText(range.spacing) + " cadence (its Nyquist frequency)"; break;
    case RangeBasis::Spacings:
      text += "from the " + formatted("%g", 100 * SPACING_QUANTILE) + "% quantile of the spacings (" +
              formatted("%.3g", range.spacing) + " d)";
      break;
    case RangeBasis::MeanRate: text += "half the mean sampling rate N / (2 T)"; break;
  }
  if (range.capped) {
    text += "; cut to " + std::to_string(DEFAULT_MOST_FREQUENCIES) + " frequencies (the sampling allows " +
            formatted("%.6g", range.uncapped) + " c/d): give --fmax to search further";
  }
  return text;
}

}  // namespace dft::science
