/*
 * Turns a series of fluxes in place into deviations from each set's own weighted mean, in the
 * chosen unit, and converts the errors with them. The bad-value check for magnitudes and the level
 * check both run before the loop that writes, so a refused series keeps its values and errors. The
 * unit's name is stored last, taken from the same table that parses typed names.
 */
#include "dftkit/science/relative_units.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dftkit/science/series_sets.h"

namespace dft::science {
namespace {

std::string numberText(double value) {
  std::ostringstream text;
  text.precision(10);
  text << value;
  return text.str();
}

std::string setName(const DataSeries& series, std::size_t set) {
  // A series of one set has no set names, so the message then speaks of the series as a whole.
  return set < series.setNames.size() ? "set '" + series.setNames[set] + "'" : "the series";
}

// A magnitude needs a ratio above 0: -2.5 log10 of 0 or less is no number.
void refuseNonPositiveValues(const DataSeries& series) {
  for (std::size_t j = 0; j < series.values.size(); ++j) {
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (!(series.values[j] > 0)) {
      throw std::invalid_argument("observation " + std::to_string(j + 1) + " has a value of " +
                                  numberText(series.values[j]) + "; mmag needs every value above 0 (a flux)");
    }
  }
}

}  // namespace

std::string_view relativeUnitName(RelativeUnit unit) {
  switch (unit) {
    case RelativeUnit::Ppt: return "ppt";
    case RelativeUnit::Ppm: return "ppm";
    case RelativeUnit::Mmag: return "mmag";
  }
  return "";
}

std::optional<RelativeUnit> relativeUnitNamed(std::string_view name) {
  // Matching is exact, so "PPM" gives none; a new unit must be added to this list as well as to
  // the switch above.
  for (RelativeUnit unit : {RelativeUnit::Ppt, RelativeUnit::Ppm, RelativeUnit::Mmag}) {
    if (relativeUnitName(unit) == name) return unit;
  }
  return std::nullopt;
}

void normaliseSets(DataSeries& series, RelativeUnit unit) {
  if (unit == RelativeUnit::Mmag) refuseNonPositiveValues(series);
  // Weights and levels are taken before the loop below overwrites the values and errors.
  const std::vector<double> levels = setMeans(series.values, series.weights(), series.sets, series.setCount());
  for (std::size_t set = 0; set < levels.size(); ++set) {
    if (!(levels[set] > 0)) {
      throw std::invalid_argument(setName(series, set) + " has a mean level of " + numberText(levels[set]) +
                                  "; relative units need a positive level (a flux)");
    }
  }
  const double scale = unit == RelativeUnit::Ppm ? 1e6 : 1e3;
  // d(-2.5 log10 x) / dx = -2.5 / (x ln 10): an error in flux becomes one in magnitudes.
  const double magnitudesPerLn = 2.5 / std::log(10.0);
  for (std::size_t j = 0; j < series.values.size(); ++j) {
    const double level = levels[series.sets.empty() ? 0 : series.sets[j]];
    // Kept aside because the magnitude error divides by the original flux after series.values[j]
    // has been replaced: flux 100 with error 1 gives 1.0857 / 100 * 1e3 = 10.86 mmag.
    const double value = series.values[j];
    if (unit == RelativeUnit::Mmag) {
      series.values[j] = -2.5 * std::log10(value / level) * scale;
      if (!series.errors.empty()) series.errors[j] = magnitudesPerLn * series.errors[j] / value * scale;
      continue;
    }
    series.values[j] = (value / level - 1) * scale;
    if (!series.errors.empty()) series.errors[j] = series.errors[j] / level * scale;
  }
  series.unit = relativeUnitName(unit);
}

}  // namespace dft::science
