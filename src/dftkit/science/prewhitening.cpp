#include "dftkit/science/prewhitening.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "dftkit/science/combinations.h"
#include "dftkit/science/moments.h"
#include "dftkit/science/significance.h"

namespace dft::science {
namespace {

std::vector<double> residualsOf(const DataSeries& series, const SinusoidModel& model) {
  std::vector<double> residuals(series.times.size());
  for (std::size_t j = 0; j < residuals.size(); ++j) residuals[j] = series.values[j] - model.at(series.times[j]);
  return residuals;
}

// The term the residuals hold at `frequency`, from their complex sum, where the
// fit starts: a residual A sin(2 pi (f (t - epoch) + phase)) sums to
// (N A / 2i) exp(2 pi i phase).
Sinusoid termInResiduals(const DataSeries& series, const std::vector<double>& residuals, double frequency,
                         double epoch) {
  std::complex<double> sum = 0;
  const double centre = weightedMean(residuals);
  for (std::size_t j = 0; j < residuals.size(); ++j) {
    sum += (residuals[j] - centre) * std::polar(1.0, -2 * M_PI * frequency * (series.times[j] - epoch));
  }
  const double count = static_cast<double>(residuals.size());
  return Sinusoid{frequency, 2 * std::abs(sum) / count, (std::arg(sum) + M_PI / 2) / (2 * M_PI)};
}

// 2. The highest peak of the spectrum, with its S/N there and its FAP.
Candidate strongestPeak(const std::vector<double>& spectrum, const std::vector<double>& residuals,
                        const PrewhitenSettings& settings, double width) {
  const std::size_t at =
      static_cast<std::size_t>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
  Candidate peak;
  peak.frequency = settings.grid.at(at);
  peak.amplitude = spectrum[at];
  peak.snr = signalToNoise(peak.amplitude, boxNoise(spectrum, settings.grid, peak.frequency, settings.box));
  peak.fap = falseAlarmProbability(peak.amplitude, residuals.size(), weightedVariance(residuals), width);
  return peak;
}

bool finite(const SinusoidModel& model) {
  return std::isfinite(model.zeroPoint) && std::all_of(model.terms.begin(), model.terms.end(), [](const Sinusoid& t) {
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

// 5. What the final residuals say of each frequency, and the marks.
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

}  // namespace

std::optional<FrequencyGrid> searchGrid(const DataSeries& series, double fmin, std::optional<double> fmax,
                                        double oversample) {
  const double span = series.span();
  const double highest = fmax.value_or(static_cast<double>(series.times.size()) / (2 * span));
  if (!(highest > fmin)) return std::nullopt;
  FrequencyGrid grid{fmin, 1 / (oversample * span), 0};
  // A last frequency within a millionth of a step of fmax is still taken.
  grid.count = static_cast<std::size_t>(std::floor((highest - fmin) / grid.step + 1e-6)) + 1;
  return grid;
}

double searchWidth(const FrequencyGrid& grid, const DataSeries& series) {
  return grid.step * static_cast<double>(grid.count - 1) * std::sqrt(4 * M_PI * weightedVariance(series.times));
}

Prewhitening prewhiten(const DataSeries& series, const PrewhitenSettings& settings, unsigned threads) {
  const std::size_t count = series.times.size();
  Prewhitening result;
  result.grid = settings.grid;
  const TimeExtent extent = timeExtent(series.times);
  result.span = extent.length();
  result.epoch = extent.middle();
  // 1. The zero point alone: the mean, with the error the fit's covariance gives it.
  FitResult solution =
      fitSinusoids(series.times, series.values, SinusoidModel{result.epoch, weightedMean(series.values), {}});
  result.model = solution.model;
  result.residuals = residualsOf(series, result.model);
  const double width = searchWidth(settings.grid, series);
  for (;;) {
    if (settings.onPass) settings.onPass(result.found.size());
    std::vector<double> spectrum = amplitudeSpectrum(series.times, result.residuals, settings.grid, threads);
    if (result.dataSpectrum.empty()) result.dataSpectrum = spectrum;
    result.residualSpectrum = std::move(spectrum);
    if (settings.count && result.found.size() >= *settings.count) {
      result.stop = StopReason::Count;
      break;
    }
    if (!settings.count && result.found.size() >= settings.mostTermsUnasked) {
      result.stop = StopReason::TermLimit;
      break;
    }
    if (1 + 3 * (result.found.size() + 1) >= count) {
      result.stop = StopReason::NoRoom;
      break;
    }
    const Candidate peak = strongestPeak(result.residualSpectrum, result.residuals, settings, width);
    if (peak.snr < settings.snr) {
      result.stop = StopReason::SignalToNoise;
      result.next = peak;
      break;
    }
    // 3. The previous solution and the new peak, fitted together.
    SinusoidModel start = result.model;
    start.terms.push_back(termInResiduals(series, result.residuals, peak.frequency, result.epoch));
    FitResult fit = fitSinusoids(series.times, series.values, start, settings.fitIterations);
    // A fit that gave up is no solution: nothing of it is reported.
    if (!fit.converged || !finite(fit.model)) {
      result.stop = StopReason::NotConverged;
      result.next = peak;
      break;
    }
    // 4. Its subtraction from the data.
    result.model = fit.model;
    result.residuals = residualsOf(series, result.model);
    FoundFrequency found;
    found.fap = peak.fap;
    result.found.push_back(found);
    solution = std::move(fit);
  }
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    result.found[i].fit = solution.model.terms[i];
    result.found[i].fitError = solution.termErrors[i];
  }
  result.zeroPoint = result.model.zeroPoint;
  result.zeroPointError = solution.zeroPointError;
  // The residuals' mean is 0 at the fit's minimum: their spread is their rms.
  result.residualRms = std::sqrt(weightedVariance(result.residuals));
  settleSignificance(result, settings, count);
  return result;
}

}  // namespace dft::science
