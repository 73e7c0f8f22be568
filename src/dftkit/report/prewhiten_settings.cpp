#include "dftkit/report/prewhiten_settings.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "dftkit/io/number_text.h"

namespace dft::kit {
namespace {

// "snr must be above 0, not -1": a NaN fails every comparison, so each test
// is written as what a good value passes.
void refuseUnless(bool good, const std::string& name, const std::string& needs, double value) {
  if (!good) throw SettingsError(name + " must be " + needs + ", not " + shortNumber(value, 6));
}

}  // namespace

void checkRequest(const PrewhitenRequest& request) {
  refuseUnless(request.fmin >= 0 && std::isfinite(request.fmin), "fmin", "a frequency of at least 0", request.fmin);
  if (request.fmax) {
    refuseUnless(*request.fmax > 0 && std::isfinite(*request.fmax), "fmax", "a positive frequency", *request.fmax);
    if (!(*request.fmax > request.fmin)) throw SettingsError("fmax must lie above fmin");
  }
  refuseUnless(request.oversample >= MIN_OVERSAMPLE && std::isfinite(request.oversample), "oversample",
               "at least " + shortNumber(MIN_OVERSAMPLE, 6), request.oversample);
  if (request.count && *request.count < 1) throw SettingsError("count must be at least 1, not 0");
  refuseUnless(request.snr > 0 && std::isfinite(request.snr), "snr", "above 0", request.snr);
  refuseUnless(request.box > 0 && std::isfinite(request.box), "box", "a positive width in cycles per day", request.box);
  refuseUnless(request.resolution > 0 && std::isfinite(request.resolution), "resolution", "above 0",
               request.resolution);
  if (request.monteCarloRuns > 0 && request.monteCarloRuns < MIN_MONTE_CARLO_RUNS) {
    throw SettingsError("mc must be 0 (no Monte-Carlo errors) or at least " + std::to_string(MIN_MONTE_CARLO_RUNS) +
                        ", not " + std::to_string(request.monteCarloRuns));
  }
}

science::FrequencyGrid checkedSearchGrid(const PrewhitenRequest& request, const science::DataSeries& series) {
  checkRequest(request);
  const std::optional<science::FrequencyGrid> grid =
      science::searchGrid(series, request.fmin, request.fmax, request.oversample);
  if (!grid) {
    throw SettingsError("--fmin lies at or above the highest frequency searched, N / (2 T) = " +
                        shortNumber(static_cast<double>(series.times.size()) / (2 * series.span()), 6) +
                        " c/d; give a higher --fmax");
  }
  if (grid->count > MAX_FREQUENCIES || !(grid->step > 0) || !std::isfinite(grid->step)) {
    const std::string count = grid->count == SIZE_MAX ? "more than 1.8e19" : std::to_string(grid->count);
    throw SettingsError("the search would take " + count + " frequencies, more than " +
                        std::to_string(MAX_FREQUENCIES) + "; lower --fmax or --oversample");
  }
  return *grid;
}

science::PrewhitenSettings prewhitenSettings(const PrewhitenRequest& request, const science::DataSeries& series) {
  const science::FrequencyGrid grid = checkedSearchGrid(request, series);
  if (request.box < science::MIN_BOX_STEPS * grid.step) {
    throw SettingsError("--box " + shortNumber(request.box, 6) + " is narrower than two grid steps (" +
                        shortNumber(science::MIN_BOX_STEPS * grid.step, 6) + " c/d); give a wider box");
  }
  science::PrewhitenSettings settings{grid, request.count, request.snr, request.box, request.resolution};
  settings.monteCarloRuns = request.monteCarloRuns;
  settings.seed = request.seed;
  return settings;
}

}  // namespace dft::kit
