#include "dftkit/science/prewhitening.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>

#include "dftkit/science/bootstrap_errors.h"
#include "dftkit/science/combinations.h"
#include "dftkit/science/moments.h"
#include "dftkit/science/residual_correlation.h"
#include "dftkit/science/significance.h"

namespace dft::science {
namespace {

// An alternative peak is looked for within half a resolution element, 0.5 / T,
// of f + k w: the window's maxima are as wide as that.
constexpr double ALIAS_REACH = 0.5;

// The term the residuals hold at `frequency`, from their weighted complex sum,
// where the fit starts: a residual A sin(2 pi (f (t - epoch) + phase)) sums to
// (W A / 2i) exp(2 pi i phase), W the sum of the weights.
Sinusoid termInResiduals(const DataSeries& series, std::span<const double> weights,
                         const std::vector<double>& residuals, double frequency, double epoch) {
  std::complex<double> sum = 0;
  double total = 0;
  const double centre = weightedMean(residuals, weights);
  for (std::size_t j = 0; j < residuals.size(); ++j) {
    const double weight = weights.empty() ? 1.0 : weights[j];
    sum += weight * (residuals[j] - centre) * std::polar(1.0, -2 * M_PI * frequency * (series.times[j] - epoch));
    total += weight;
  }
  return Sinusoid{frequency, 2 * std::abs(sum) / total, (std::arg(sum) + M_PI / 2) / (2 * M_PI)};
}

// The term `frequency` lies within `reach` of, the nearest; none when it is clear of them all.
std::optional<std::size_t> termWithin(const std::vector<FoundFrequency>& found, const SinusoidModel& model,
                                      double frequency, double reach) {
  std::optional<std::size_t> nearest;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const double distance = std::abs(model.terms[i].frequency - frequency);
    if (distance < reach && (!nearest || distance < std::abs(model.terms[*nearest].frequency - frequency))) nearest = i;
  }
  return nearest;
}

// The highest grid point of the spectrum, none within `reach` of a term taken
// when `clear` (the whole grid else); the grid's size when every point is near one.
std::size_t highestIndex(const std::vector<double>& spectrum, const FrequencyGrid& grid,
                         const std::vector<FoundFrequency>& found, const SinusoidModel& model, double reach,
                         bool clear) {
  std::size_t best = spectrum.size();
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    if (best < spectrum.size() && !(spectrum[k] > spectrum[best])) continue;
    if (clear && termWithin(found, model, grid.at(k), reach)) continue;
    best = k;
  }
  return best;
}

// 2. The highest peak of the spectrum, with its FAP.
Candidate peakAt(std::size_t at, const std::vector<double>& spectrum, const std::vector<double>& residuals,
                 std::span<const double> weights, const FrequencyGrid& grid, double width) {
  Candidate peak;
  peak.frequency = grid.at(at);
  peak.amplitude = spectrum[at];
  const double variance = weightedVariance(residuals, weights);
  peak.fap = falseAlarmProbability(peak.amplitude, residuals.size(), variance, width);
  peak.log10Fap = log10FalseAlarmProbability(peak.amplitude, residuals.size(), variance, width);
  return peak;
}

// A candidate passed over is told once: again on a later pass only when it
// has moved by more than `reach`.
void notePassedOver(std::vector<Candidate>& passedOver, const Candidate& peak, double reach) {
  for (const Candidate& told : passedOver) {
    if (told.closeTo == peak.closeTo && std::abs(told.frequency - peak.frequency) < reach) return;
  }
  passedOver.push_back(peak);
}

// The peak a pass fits, and whether any was clear of the terms taken.
struct CandidateChoice {
  Candidate peak;
  bool clear = true;  ///< false: every grid frequency lies near a term; `peak` is the highest, unresolved
};

// 2. The highest peak of what is left; one unresolved from a term taken is
// noted in result.passedOver and passed over for the highest clear of them,
// unless such a candidate is asked for.
CandidateChoice nextCandidate(Prewhitening& result, std::span<const double> weights, const PrewhitenSettings& settings,
                              double width) {
  const FrequencyGrid& grid = settings.grid;
  const double reach = UNRESOLVED_WIDTHS / result.span;
  const std::size_t at = highestIndex(result.residualSpectrum, grid, result.found, result.model, reach, false);
  CandidateChoice choice{peakAt(at, result.residualSpectrum, result.residuals, weights, grid, width)};
  choice.peak.closeTo = termWithin(result.found, result.model, choice.peak.frequency, reach);
  if (!choice.peak.closeTo || settings.allowUnresolved) return choice;
  notePassedOver(result.passedOver, choice.peak, reach);
  const std::size_t clear = highestIndex(result.residualSpectrum, grid, result.found, result.model, reach, true);
  if (clear == grid.count) {
    choice.clear = false;
    return choice;
  }
  choice.peak = peakAt(clear, result.residualSpectrum, result.residuals, weights, grid, width);
  return choice;
}

bool finite(const SinusoidModel& model) {
  return std::isfinite(model.zeroPoint) &&
         std::all_of(model.laterZeroPoints.begin(), model.laterZeroPoints.end(),
                     [](double zeroPoint) { return std::isfinite(zeroPoint); }) &&
         std::all_of(model.terms.begin(), model.terms.end(), [](const Sinusoid& t) {
           return std::isfinite(t.frequency) && std::isfinite(t.amplitude) && std::isfinite(t.phase);
         });
}

// The errors for uncorrelated noise (Montgomery and O'Donoghue 1999), the
// epoch in the middle of the span: sigma_f = sqrt(6) s / (pi sqrt(N) A T),
// sigma_A = sqrt(2 / N) s, sigma_phase = sigma_A / (2 pi A) cycles.
Sinusoid analyticErrors(const Sinusoid& term, double residualRms, std::size_t count, double span) {
  const double n = static_cast<double>(count);
  const double amplitudeError = std::sqrt(2 / n) * residualRms;
  return Sinusoid{std::sqrt(6.0) * residualRms / (M_PI * std::sqrt(n) * term.amplitude * span), amplitudeError,
                  amplitudeError / (2 * M_PI * term.amplitude)};
}

// 6. What the final residuals say of each frequency, and the marks.
void settleSignificance(Prewhitening& result, const PrewhitenSettings& settings, std::size_t count) {
  std::vector<Sinusoid> terms;
  const BoxNoise noise(result.residualSpectrum, settings.grid, settings.box);
  for (FoundFrequency& found : result.found) {
    found.snr = signalToNoise(found.fit.amplitude, noise.at(found.fit.frequency));
    found.analyticError = analyticErrors(found.fit, result.residualRms, count, result.span);
    terms.push_back(found.fit);
  }
  const std::vector<std::string> marks = combinationMarks(terms, settings.resolution / result.span);
  for (std::size_t i = 0; i < marks.size(); ++i) result.found[i].mark = marks[i];
}

// 7. The errors under correlated noise: the covariance ones times sqrt(D);
// with --mc, the scatter of refits to the model plus resampled residuals.
void settleCorrelatedErrors(Prewhitening& result, const DataSeries& series, std::span<const double> weights,
                            const PrewhitenSettings& settings, unsigned threads) {
  const SignRuns runs = signRuns(series.times, result.residuals);
  result.correlationFactor = correlationFactor(runs);
  const double inflation = std::sqrt(result.correlationFactor);
  for (FoundFrequency& found : result.found) {
    found.correctedError = {found.fitError.frequency * inflation, found.fitError.amplitude * inflation,
                            found.fitError.phase * inflation};
  }
  if (settings.monteCarloRuns == 0 || result.found.empty()) return;
  const MonteCarloErrors errors =
      monteCarloErrors(series.times, weights, result.model, result.residuals, settings.monteCarloRuns,
                       bootstrapBlockLength(series.times.size(), runs.meanLength()), settings.seed, threads,
                       [&settings](std::size_t made) {
                         if (settings.onRefit) settings.onRefit(made, settings.monteCarloRuns);
                       },
                       series.sets);
  result.monteCarloRuns = errors.converged;
  result.monteCarloFailed = errors.failed;
  result.monteCarloBlock = errors.blockLength;
  if (errors.converged < 2) return;
  for (std::size_t i = 0; i < result.found.size(); ++i) result.found[i].monteCarloError = errors.terms[i];
  result.zeroPointMonteCarloError = errors.zeroPoint;
  for (std::size_t s = 0; s < result.setZeroPoints.size(); ++s) {
    result.setZeroPoints[s].monteCarloError = s == 0 ? errors.zeroPoint : errors.laterZeroPoints[s - 1];
  }
}

// Before each pass, the reasons to stop looking for another term: as many as
// asked, the most a search unasked takes, or no room among the observations
// for three more parameters beside the zero points (one a set).
std::optional<StopReason> stopBeforeAPass(std::size_t found, const PrewhitenSettings& settings, std::size_t zeroPoints,
                                          std::size_t count) {
  if (settings.count && found >= *settings.count) return StopReason::Count;
  if (!settings.count && found >= settings.mostTermsUnasked) return StopReason::TermLimit;
  if (zeroPoints + 3 * (found + 1) >= count) return StopReason::NoRoom;
  return std::nullopt;
}

}  // namespace

std::optional<FrequencyGrid> searchGrid(const DataSeries& series, double fmin, std::optional<double> fmax,
                                        double oversample) {
  const double span = series.span();
  const double highest = fmax.value_or(static_cast<double>(series.times.size()) / (2 * span));
  if (!(highest > fmin)) return std::nullopt;
  FrequencyGrid grid{fmin, 1 / (oversample * span), 0};
  // A last frequency within a millionth of a step of fmax is still taken.
  const double steps = std::floor((highest - fmin) / grid.step + 1e-6);
  // A count beyond what size_t holds (an fmax of 1e300, a step that
  // underflowed to 0) is not converted, which would wrap: it becomes the
  // largest count, for the caller's cap to refuse.
  constexpr double BEYOND_COUNT = 0x1p64;
  grid.count = steps < BEYOND_COUNT - 2048 ? static_cast<std::size_t>(steps) + 1 : SIZE_MAX;
  return grid;
}

double searchWidth(const FrequencyGrid& grid, const DataSeries& series) {
  return grid.step * static_cast<double>(grid.count - 1) *
         std::sqrt(4 * M_PI * weightedVariance(series.times, series.weights()));
}

Prewhitening prewhiten(const DataSeries& series, const PrewhitenSettings& settings, unsigned threads) {
  const std::size_t count = series.times.size();
  const std::vector<double> weights = series.weights();
  const FrequencyGrid& grid = settings.grid;
  Prewhitening result;
  result.grid = grid;
  result.weighted = !weights.empty();
  const TimeExtent extent = timeExtent(series.times);
  result.span = extent.length();
  result.epoch = extent.middle();
  // 1. The zero point alone: the mean, with the error the fit's covariance
  // gives it; the data's spectrum and the sampling's window.
  FitResult solution = fitSinusoids(series.times, series.values, weights, setMeansModel(series, weights, result.epoch),
                                    MAX_FIT_ITERATIONS, 1, series.sets);
  result.model = solution.model;
  result.residuals = std::move(solution.residuals);
  // The sums planned once for the times, weights and grid: every pass takes its spectrum from them.
  SpectrumSettings spectrumSettings;
  spectrumSettings.threads = threads;
  AmplitudeSpectra spectra(series.times, weights, grid, spectrumSettings);
  result.dataSpectrum = spectra.amplitudes(result.residuals);
  result.residualSpectrum = result.dataSpectrum;
  result.window = spectralWindow(series.times, weights, grid.step, grid.at(grid.count - 1), threads);
  result.windowMaxima = strongWindowMaxima(result.window, grid.step);
  const double width = searchWidth(grid, series);
  for (;;) {
    if (settings.onPass) settings.onPass(result.found.size());
    if (const std::optional<StopReason> stop = stopBeforeAPass(result.found.size(), settings, series.setCount(), count)) {
      result.stop = *stop;
      break;
    }
    const CandidateChoice choice = nextCandidate(result, weights, settings, width);
    if (!choice.clear) {
      result.stop = StopReason::SignalToNoise;
      result.next = choice.peak;
      break;
    }
    Candidate peak = choice.peak;
    // 3. The previous solution and the new peak, fitted together.
    SinusoidModel start = result.model;
    start.terms.push_back(termInResiduals(series, weights, result.residuals, peak.frequency, result.epoch));
    FitResult fit =
        fitSinusoids(series.times, series.values, weights, start, settings.fitIterations, threads, series.sets);
    // A fit that gave up is no solution: nothing of it is reported.
    if (!fit.converged || !finite(fit.model)) {
      result.stop = StopReason::NotConverged;
      result.next = peak;
      break;
    }
    // 4. Its S/N as the table judges it: over the box noise of the residuals without it.
    std::vector<double> residuals = std::move(fit.residuals);
    std::vector<double> spectrum = spectra.amplitudes(residuals);
    const Sinusoid& term = fit.model.terms.back();
    peak.snr = signalToNoise(term.amplitude, boxNoise(spectrum, grid, term.frequency, settings.box));
    if (peak.snr < settings.snr || peak.fap > settings.fap) {
      result.stop = peak.snr < settings.snr ? StopReason::SignalToNoise : StopReason::FalseAlarm;
      result.next = peak;
      break;
    }
    // 5. Kept: the alternatives the window offered when it was taken, then its subtraction.
    FoundFrequency found;
    found.fap = peak.fap;
    found.log10Fap = peak.log10Fap;
    found.peakAmplitude = peak.amplitude;
    found.takenAt = peak.frequency;
    found.unresolvedFrom = peak.closeTo;
    found.nearRangeEdge = grid.at(grid.count - 1) - peak.frequency < RANGE_EDGE_WIDTHS / result.span;
    found.alias = strongestAlias(result.residualSpectrum, grid, peak.frequency, peak.amplitude, result.windowMaxima,
                                 ALIAS_REACH / result.span);
    result.found.push_back(found);
    result.model = fit.model;
    result.residuals = std::move(residuals);
    result.residualSpectrum = std::move(spectrum);
    solution = std::move(fit);
  }
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    result.found[i].fit = solution.model.terms[i];
    result.found[i].fitError = solution.termErrors[i];
  }
  result.zeroPoint = result.model.zeroPoint;
  result.zeroPointError = solution.zeroPointError;
  if (series.setCount() > 1) result.setZeroPoints = setZeroPoints(series, solution);
  // The residuals' weighted mean is 0 at the fit's minimum: their spread is their rms.
  result.residualRms = std::sqrt(weightedVariance(result.residuals, weights));
  settleSignificance(result, settings, count);
  settleCorrelatedErrors(result, series, weights, settings, threads);
  return result;
}

}  // namespace dft::science
