// The prewhitening loop: the strongest peak of what is left, a fit of every
// frequency found so far together, its subtraction, and again; then each
// frequency's significance and errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/data_series.h"
#include "dftkit/science/search_range.h"
#include "dftkit/science/series_sets.h"
#include "dftkit/science/sinusoid_fit.h"
#include "dftkit/science/spectral_window.h"

namespace dft::science {

/// The searched frequencies: fmin to fmax by 1 / (R T), for a series of N
/// observations over T days and R = `oversample`; without fmax, up to half the
/// mean sampling rate N / (2 T). None when fmax is not above fmin. 200
/// observations over 100 days, fmin 0, R = 10: 0 to 1 c/d by 0.001, 1001 frequencies.
/// A grid of more frequencies than size_t holds, or of a step that is 0, has
/// count SIZE_MAX, never a wrapped one.
std::optional<FrequencyGrid> searchGrid(const DataSeries& series, double fmin, std::optional<double> fmax,
                                        double oversample);

/// The most frequencies the loop takes when no count is asked for: under a
/// low S/N limit noise peaks would pass it for ever, each fit larger.
inline constexpr std::size_t MOST_TERMS_UNASKED = 100;

/// The false-alarm probability over the searched range a candidate may have
/// at most, unless asked otherwise: with it, pure white noise over a range the
/// sampling carries keeps a term in under 1% of runs (bench/detection_rates).
inline constexpr double DEFAULT_FAP = 0.01;

/// Two terms closer than this many 1 / T are not resolved: their fitted
/// amplitudes trade against each other.
inline constexpr double UNRESOLVED_WIDTHS = 1.5;

/// How the loop searches and when it stops.
struct PrewhitenSettings {
  FrequencyGrid grid;
  std::optional<std::size_t> count;  ///< none: until the S/N limit, at most MOST_TERMS_UNASKED
  double snr = 4;         ///< the S/N a candidate must reach, judged as the table judges it
  double box = 2;         ///< c/d; at least MIN_BOX_STEPS grid steps
  double resolution = 1;  ///< in units of 1 / T
  std::size_t fitIterations = MAX_FIT_ITERATIONS;  ///< a fit that needs more has not converged
  std::size_t mostTermsUnasked = MOST_TERMS_UNASKED;  ///< the cap without a count
  std::size_t monteCarloRuns = 0;  ///< refits for the Monte-Carlo errors; 0: none
  std::uint64_t seed = 1;          ///< of the Monte-Carlo resampling
  /// Called as each pass of the loop begins, with the terms found so far, for
  /// a progress line; on the caller's thread. Empty: nothing is called.
  std::function<void(std::size_t)> onPass{};
  /// Called as the Monte-Carlo refits go on, with those made so far and
  /// monteCarloRuns, for the same line; on the caller's thread.
  std::function<void(std::size_t, std::size_t)> onRefit{};
  SearchRange range{};   ///< how the grid's top was chosen, for the report
  double fap = DEFAULT_FAP;  ///< the false-alarm probability a candidate may have at most
  bool allowUnresolved = false;  ///< take a candidate within UNRESOLVED_WIDTHS / T of a term, marked
};

/// The narrowest S/N box, in grid steps: a narrower one holds the peak alone,
/// and every S/N would be 1.
inline constexpr double MIN_BOX_STEPS = 2;

/// A peak as it was found: on the grid, with what its fit made of it.
struct Candidate {
  double frequency = 0;  ///< on the grid
  double amplitude = 0;  ///< of the spectrum it was found in
  double snr = 0;        ///< its fitted amplitude over the box noise of the residuals without it
  double fap = 1;        ///< its false-alarm probability
  double log10Fap = 0;   ///< its logarithm, finite where fap underflows to 0
  std::optional<std::size_t> closeTo;  ///< the term it lies within UNRESOLVED_WIDTHS / T of
};

/// One frequency of the result, with its significance and errors.
struct FoundFrequency {
  Sinusoid fit;
  Sinusoid analyticError;  ///< for uncorrelated noise, from the residuals' rms
  Sinusoid fitError;       ///< from the least-squares covariance
  Sinusoid correctedError;  ///< fitError times sqrt(D), D the residuals' correlation factor
  std::optional<Sinusoid> monteCarloError;  ///< the scatter of the refits; none without --mc
  double snr = 0;          ///< over the final residuals' noise in the box
  double fap = 1;          ///< when it was found
  double log10Fap = 0;     ///< log10 of fap, finite where fap underflows to 0
  double peakAmplitude = 0;  ///< of the spectrum it was taken from, at its grid peak
  std::optional<Alias> alias;  ///< the strongest alternative f + k w when it was taken
  std::string mark;        ///< "2f1", "f1+f2" or ""
  double takenAt = 0;      ///< the grid frequency it was taken at
  std::optional<std::size_t> unresolvedFrom;  ///< the term it was taken within UNRESOLVED_WIDTHS / T of
  bool nearRangeEdge = false;  ///< taken within RANGE_EDGE_WIDTHS / T of the range's top
};

/// A peak this near the top of the range, in 1 / T, may be a stronger one
/// beyond it leaking in.
inline constexpr double RANGE_EDGE_WIDTHS = 3;

/// Why the loop took no further frequency.
enum class StopReason {
  Count,          ///< as many as asked for
  SignalToNoise,  ///< the next peak, fitted, is below the limit
  FalseAlarm,     ///< the next peak reaches the S/N limit, but noise would give one as high too often
  NoRoom,         ///< one more term would leave no degree of freedom
  TermLimit,      ///< MOST_TERMS_UNASKED were taken without a count asked for
  NotConverged,   ///< the fit with one more term did not converge; none of it is reported
};

/// What the loop found, and the spectra and residuals it left.
struct Prewhitening {
  FrequencyGrid grid;
  double span = 0;   ///< T, days
  double epoch = 0;  ///< phases are counted from here: the middle of the span
  double zeroPoint = 0;       ///< with sets, set 0's
  double zeroPointError = 0;
  std::optional<double> zeroPointMonteCarloError;  ///< the scatter of the refits' (set 0's); none without them
  std::vector<SetZeroPoint> setZeroPoints;  ///< each set's, when the series has more than one; else empty
  double residualRms = 0;  ///< weighted: sqrt(sum w r^2 / sum w)
  bool weighted = false;   ///< weights 1 / sigma^2 from the series' errors
  double correlationFactor = 1;  ///< D of the final residuals (1: uncorrelated)
  std::size_t monteCarloRuns = 0;     ///< refits the Monte-Carlo errors come from
  std::size_t monteCarloFailed = 0;   ///< refits that did not converge, left out
  std::size_t monteCarloBlock = 0;    ///< observations per resampled block
  std::vector<double> window;         ///< the spectral window at 0, grid step, ... to the grid's end
  std::vector<double> windowMaxima;   ///< its strong maxima, highest first, c/d
  std::vector<FoundFrequency> found;  ///< in the order found
  std::vector<double> dataSpectrum;
  std::vector<double> residualSpectrum;  ///< after the last subtraction
  std::vector<double> residuals;         ///< observation less model
  SinusoidModel model;
  StopReason stop = StopReason::Count;
  std::optional<Candidate> next;  ///< the peak that stood below the limit
  std::vector<Candidate> passedOver;  ///< candidates not taken, unresolved from the term they were close to
};

/// Runs the loop on `series`, weighted by 1 / sigma^2 when it has errors: the
/// strongest peak of the residuals, fitted with every term before it; kept
/// when its S/N over the residuals without it reaches the limit and its FAP
/// is at most `fap`. A peak within UNRESOLVED_WIDTHS / T of a term is passed
/// over for the strongest one beyond them (unless `allowUnresolved`). A series
/// of sets has each set's zero point fitted with the terms, so every spectrum
/// is of the data less their sets' zero points (at first, each set's mean).
/// Spectra and refits on `threads` threads (0: all).
Prewhitening prewhiten(const DataSeries& series, const PrewhitenSettings& settings, unsigned threads = 0);

/// The width of the search for the false-alarm probability: the range in
/// frequency times the effective span sqrt(4 pi var(t)) of the times (var
/// weighted when the series has errors).
double searchWidth(const FrequencyGrid& grid, const DataSeries& series);

}  // namespace dft::science
