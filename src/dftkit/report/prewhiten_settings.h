// What a prewhitening is asked for, checked against the series and made into
// the loop's settings: one home for the checks the command line, the batch
// and the Python module share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "dftkit/science/data_series.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// The options of a prewhitening; frequencies in cycles per day.
struct PrewhitenRequest {
  double fmin = 0;             ///< the lowest frequency searched
  std::optional<double> fmax;  ///< none: the highest the sampling carries (samplingRange)
  double oversample = 10;      ///< grid steps per resolution 1 / T
  std::optional<std::size_t> count;  ///< none: until the signal-to-noise limit
  double snr = 4;         ///< the signal-to-noise limit of a peak
  double box = 2;         ///< width of the noise box, cycles per day
  double resolution = 1;  ///< harmonic and combination tolerance, in units of 1 / T
  std::size_t monteCarloRuns = 0;  ///< refits for Monte-Carlo errors; 0: none
  std::uint64_t seed = 1;          ///< of the Monte-Carlo resampling
  double fap = science::DEFAULT_FAP;  ///< the false-alarm probability a candidate may have at most
  bool allowUnresolved = false;       ///< take candidates within 1.5 / T of a term, marked
};

/// A request the series cannot take; the text says what to change.
class SettingsError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// A grid beyond this would need gigabytes for its spectra.
inline constexpr std::size_t MAX_FREQUENCIES = 10'000'000;

/// The finest grid step is a resolution 1 / T; a coarser one would step over peaks.
inline constexpr double MIN_OVERSAMPLE = 1;

/// Monte-Carlo errors are the scatter of the refits: one refit has none.
inline constexpr std::size_t MIN_MONTE_CARLO_RUNS = 2;

/// Refuses what no series could take, whoever asks (the command line checks
/// its options as it reads them; the Python module and the cluster map call
/// this). Throws SettingsError naming the option by its plain name: "oversample
/// must be at least 1, not 0", "fmax must lie above fmin", an fmin below 0, a
/// count of 0, an snr, box or resolution not above 0, mc of 1, a value that is
/// not a number.
void checkRequest(const PrewhitenRequest& request);

/// The search grid of `request` for `series`, as an amplitude spectrum takes
/// it, without --fmax up to N / (2 T): checkRequest's checks, then "--fmin
/// lies at or above the highest frequency searched, N / (2 T) = 1 c/d; give a
/// higher --fmax" or a grid of more than MAX_FREQUENCIES frequencies, as SettingsError.
science::FrequencyGrid checkedSearchGrid(const PrewhitenRequest& request, const science::DataSeries& series);

/// The grid a prewhitening searches and how its top was chosen: --fmax, or
/// without it the highest frequency the sampling carries (defaultSearchRange,
/// at most DEFAULT_MOST_FREQUENCIES). Refuses as checkedSearchGrid, the
/// highest frequency named as the sampling's: "--fmin lies at or above the
/// highest frequency searched, 24 c/d from the 30-min cadence; give a higher --fmax".
struct SearchPlan {
  science::FrequencyGrid grid;
  science::SearchRange range;
};
SearchPlan checkedSearchPlan(const PrewhitenRequest& request, const science::DataSeries& series);

/// The loop's settings for `series`, on checkedSearchPlan's grid. Throws SettingsError: what
/// checkedSearchPlan refuses, or a box of fewer than two grid steps ("--box
/// 0.001 is narrower than two grid steps (0.002 c/d); give a wider box"),
/// which would hold the peak alone.
science::PrewhitenSettings prewhitenSettings(const PrewhitenRequest& request, const science::DataSeries& series);

}  // namespace dft::kit
