#include "dftkit/science/prewhitening.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

#include "dftkit/science/combinations.h"
#include "dftkit/science/significance.h"

namespace dft::science {
namespace {

double mean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double variance(const std::vector<double>& values) {
  const double centre = mean(values);
  double sum = 0;
  for (double value : values) sum += (value - centre) * (value - centre);
  return sum / static_cast<double>(values.size() - 1);
}

std::vector<double> residualsOf(const DataSeries& series, const SinusoidModel& model) {
  std::vector<double> residuals(series.times.size());
  for (std::size_t j = 0; j < residuals.size(); ++j) residuals[j] = series.values[j] - model.at(series.times[j]);
  return residuals;
}

// The term the residuals hold at `frequency`, from their complex sum: a
// residual A sin(2 pi (f (t - epoch) + phase)) sums to (N A / 2i) exp(2 pi i phase).
Sinusoid termAt(const DataSeries& series, const std::vector<double>& residuals, double frequency, double epoch) {
  std::complex<double> sum = 0;
  const double centre = mean(residuals);
  for (std::size_t j = 0; j < residuals.size(); ++j) {
    sum += (residuals[j] - centre) * std::polar(1.0, -2 * M_PI * frequency * (series.times[j] - epoch));
  }
  const double count = static_cast<double>(residuals.size());
  return Sinusoid{frequency, 2 * std::abs(sum) / count, (std::arg(sum) + M_PI / 2) / (2 * M_PI)};
}

// 1. The highest peak of the spectrum, with its S/N there and its FAP.
Candidate strongestPeak(const std::vector<double>& spectrum, const std::vector<double>& residuals,
                        const PrewhitenSettings& settings, double width) {
  const std::size_t at =
      static_cast<std::size_t>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
  Candidate peak;
  peak.frequency = settings.grid.at(at);
  peak.amplitude = spectrum[at];
  const double noise = boxNoise(spectrum, settings.grid, peak.frequency, settings.box);
  peak.snr = noise > 0 ? peak.amplitude / noise : 0;
  peak.fap = falseAlarmProbability(peak.amplitude, residuals.size(), variance(residuals),
                                   width);
  return peak;
}

bool finite(const SinusoidModel& model) {
  return std::isfinite(model.zeroPoint) && std::all_of(model.terms.begin(), model.terms.end(), [](const Sinusoid& t) {
           return std::isfinite(t.frequency) && std::isfinite(t.amplitude) && std::isfinite(t.phase);
         });
}

double rms(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value * value;
  return std::sqrt(sum / static_cast<double>(values.size()));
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

// 4. What the final residuals say of each frequency, and the marks.
void settleSignificance(Prewhitening& result, const PrewhitenSettings& settings, std::size_t count) {
  std::vector<Sinusoid> terms;
  for (FoundFrequency& found : result.found) {
    const double noise = boxNoise(result.residualSpectrum, settings.grid, found.fit.frequency, settings.box);
    found.snr = noise > 0 ? found.fit.amplitude / noise : 0;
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
  const double timeVariance = variance(series.times) * static_cast<double>(series.times.size() - 1) /
                              static_cast<double>(series.times.size());
  return grid.step * static_cast<double>(grid.count - 1) * std::sqrt(4 * M_PI * timeVariance);
}

Prewhitening prewhiten(const DataSeries& series, const PrewhitenSettings& settings, unsigned threads) {
  const std::size_t count = series.times.size();
  Prewhitening result;
  result.grid = settings.grid;
  result.span = series.span();
  const auto [first, last] = std::minmax_element(series.times.begin(), series.times.end());
  result.epoch = (*first + *last) / 2;
  result.model = SinusoidModel{result.epoch, mean(series.values), {}};
  result.residuals = residualsOf(series, result.model);
  const double width = searchWidth(settings.grid, series);
  std::vector<FitResult> fits;
  for (;;) {
    std::vector<double> spectrum = amplitudeSpectrum(series.times, result.residuals, settings.grid, threads);
    if (result.dataSpectrum.empty()) result.dataSpectrum = spectrum;
    result.residualSpectrum = std::move(spectrum);
    if (settings.count && result.found.size() >= *settings.count) {
      result.stop = StopReason::Count;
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
    // 2. The previous solution and the new peak, fitted together.
    SinusoidModel start = result.model;
    start.terms.push_back(termAt(series, result.residuals, peak.frequency, result.epoch));
    FitResult fit = fitSinusoids(series.times, series.values, start);
    if (!finite(fit.model)) {
      result.stop = StopReason::NotConverged;
      result.next = peak;
      break;
    }
    // 3. Its subtraction from the data.
    result.model = fit.model;
    result.residuals = residualsOf(series, result.model);
    FoundFrequency found;
    found.fap = peak.fap;
    result.found.push_back(found);
    fits.push_back(std::move(fit));
  }
  if (!fits.empty()) {
    const FitResult& fit = fits.back();
    for (std::size_t i = 0; i < result.found.size(); ++i) {
      result.found[i].fit = fit.model.terms[i];
      result.found[i].fitError = fit.termErrors[i];
    }
    result.zeroPointError = fit.zeroPointError;
  }
  result.zeroPoint = result.model.zeroPoint;
  result.residualRms = rms(result.residuals);
  // With no term the zero point is the mean, and its error that of a mean.
  if (fits.empty()) result.zeroPointError = result.residualRms / std::sqrt(static_cast<double>(count));
  settleSignificance(result, settings, count);
  return result;
}

}  // namespace dft::science
