#include "dftkit/report/prewhiten_settings.h"

#include <string>

#include "dftkit/io/number_text.h"

namespace dft::kit {

science::PrewhitenSettings prewhitenSettings(const PrewhitenRequest& request, const science::DataSeries& series) {
  const std::optional<science::FrequencyGrid> grid =
      science::searchGrid(series, request.fmin, request.fmax, request.oversample);
  if (!grid) {
    throw SettingsError("--fmin lies at or above the highest frequency searched, N / (2 T) = " +
                        shortNumber(static_cast<double>(series.times.size()) / (2 * series.span()), 6) +
                        " c/d; give a higher --fmax");
  }
  if (grid->count > MAX_FREQUENCIES) {
    throw SettingsError("the search would take " + std::to_string(grid->count) + " frequencies, more than " +
                        std::to_string(MAX_FREQUENCIES) + "; lower --fmax or --oversample");
  }
  if (request.box < science::MIN_BOX_STEPS * grid->step) {
    throw SettingsError("--box " + shortNumber(request.box, 6) + " is narrower than two grid steps (" +
                        shortNumber(science::MIN_BOX_STEPS * grid->step, 6) + " c/d); give a wider box");
  }
  science::PrewhitenSettings settings{*grid, request.count, request.snr, request.box, request.resolution};
  settings.monteCarloRuns = request.monteCarloRuns;
  settings.seed = request.seed;
  return settings;
}

}  // namespace dft::kit
