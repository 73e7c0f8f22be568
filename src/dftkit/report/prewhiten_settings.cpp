/*
 * Turns a request into the settings of the search, refusing bad values with a SettingsError that
 * names the option. The calls nest: prewhitenSettings asks checkedSearchPlan for the grid, that
 * asks checkedSearchGrid, and checkRequest runs first inside it, so later arithmetic meets finite
 * values in range. Without an fmax the grid is built twice, once up to N / (2 T) to refuse a step
 * too fine, then up to the top the sampling carries. No state is kept between calls.
 */
#include "dftkit/report/prewhiten_settings.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "dftkit/io/number_text.h"
#include "dftkit/science/search_range.h"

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
  // An absent fmax passes here, as its default needs the series' times, which this check does not
  // have.
  if (request.fmax) {
    refuseUnless(*request.fmax > 0 && std::isfinite(*request.fmax), "fmax", "a positive frequency", *request.fmax);
    // Equal limits are refused too. The text gives no value because the fault lies between two
    // options.
    if (!(*request.fmax > request.fmin)) throw SettingsError("fmax must lie above fmin");
  }
  refuseUnless(request.oversample >= MIN_OVERSAMPLE && std::isfinite(request.oversample), "oversample",
               "at least " + shortNumber(MIN_OVERSAMPLE, 6), request.oversample);
  // The count is unsigned, so the one value that fails is 0 and the text can name it outright.
  if (request.count && *request.count < 1) throw SettingsError("count must be at least 1, not 0");
  refuseUnless(request.snr > 0 && std::isfinite(request.snr), "snr", "above 0", request.snr);
  refuseUnless(request.box > 0 && std::isfinite(request.box), "box", "a positive width in cycles per day", request.box);
  refuseUnless(request.resolution > 0 && std::isfinite(request.resolution), "resolution", "above 0",
               request.resolution);
  // The upper limit of 1 already keeps infinity out, so no isfinite is needed here.
  refuseUnless(request.fap > 0 && request.fap <= 1, "fap", "a probability above 0 and at most 1", request.fap);
  // 0 means no refits and passes; with a minimum of 2, just 1 is refused.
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
  // The step is tested as well as the count, since an extreme oversample can bring it down to 0.
  if (grid->count > MAX_FREQUENCIES || !(grid->step > 0) || !std::isfinite(grid->step)) {
    const std::string count = grid->count == SIZE_MAX ? "more than 1.8e19" : std::to_string(grid->count);
    throw SettingsError("the search would take " + count + " frequencies, more than " +
                        std::to_string(MAX_FREQUENCIES) + "; lower --fmax or --oversample");
  }
  return *grid;
}

SearchPlan checkedSearchPlan(const PrewhitenRequest& request, const science::DataSeries& series) {
  if (request.fmax) {
    const science::FrequencyGrid grid = checkedSearchGrid(request, series);
    science::SearchRange asked;
    // The top is read back from the grid's last frequency, not copied from the option, so that
    // range and grid agree.
    asked.fmax = asked.uncapped = grid.at(grid.count - 1);
    return SearchPlan{grid, asked};
  }
  // Any default range reaches N / (2 T): a step too fine for that range (an
  // --oversample of 1e300) is refused as it would be there, not cut short.
  checkedSearchGrid(request, series);
  const double step = 1 / (request.oversample * series.span());
  const science::SearchRange range = science::defaultSearchRange(series.times, request.fmin, step);
  // Tested before the second grid: otherwise checkRequest would complain of an fmax the user never
  // gave.
  if (!(range.fmax > request.fmin)) {
    // The cut of five characters rests on how rangeText begins for a lower end of 0; a change of
    // that wording needs this number changed too.
    throw SettingsError("--fmin lies at or above the highest frequency searched, " +
                        science::rangeText(0, range).substr(5) + "; give a higher --fmax");
  }
  PrewhitenRequest asked = request;
  asked.fmax = range.fmax;
  return SearchPlan{checkedSearchGrid(asked, series), range};
}

science::PrewhitenSettings prewhitenSettings(const PrewhitenRequest& request, const science::DataSeries& series) {
  const SearchPlan plan = checkedSearchPlan(request, series);
  const science::FrequencyGrid& grid = plan.grid;
  // With a step of 0.001 c/d and two steps as the least, a box of 0.001 is refused and one of
  // 0.002 passes.
  if (request.box < science::MIN_BOX_STEPS * grid.step) {
    throw SettingsError("--box " + shortNumber(request.box, 6) + " is narrower than two grid steps (" +
                        shortNumber(science::MIN_BOX_STEPS * grid.step, 6) + " c/d); give a wider box");
  }
  // These five are set by position, so their order must follow the fields of PrewhitenSettings;
  // the others are set by name below.
  science::PrewhitenSettings settings{grid, request.count, request.snr, request.box, request.resolution};
  settings.monteCarloRuns = request.monteCarloRuns;
  settings.seed = request.seed;
  settings.range = plan.range;
  settings.fap = request.fap;
  settings.allowUnresolved = request.allowUnresolved;
  return settings;
}

}  // namespace dft::kit
