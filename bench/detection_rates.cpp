// How often the prewhitening's stopping rule is wrong, on nightly sampling
// over 100 days: the share of pure white-noise runs that keep at least one
// term (false alarms), and the share of true terms whose S/N in the final
// residuals is 5.5 or more that are kept (recovery). Each figure under the
// defaults (the range the sampling carries, S/N >= 4 and FAP <= 0.01) and
// under the rule before them (0 to N / (2 T), S/N alone), from one run.
// Usage: detection_rates [NOISE_RUNS [SIGNAL_RUNS]].
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "dftkit/report/prewhiten_settings.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/significance.h"
#include "synthetic_series.h"

namespace {

using namespace dft;

constexpr std::size_t OBSERVATIONS = 150;
constexpr double SIGMA = 1;
constexpr double RECOVERY_SNR = 5.5;
constexpr int TERMS = 2;

// The rules compared.
enum class Rule { Defaults, SignalToNoiseAlone, SignalToNoiseAloneWideRange };

science::PrewhitenSettings settingsFor(Rule rule, const science::DataSeries& series) {
  science::PrewhitenSettings settings = kit::prewhitenSettings(kit::PrewhitenRequest{}, series);
  if (rule == Rule::Defaults) return settings;
  // The loop as it was: a candidate judged by its S/N alone, taken wherever it lies.
  settings.fap = 1;
  settings.allowUnresolved = true;
  if (rule == Rule::SignalToNoiseAlone) settings.grid = *science::searchGrid(series, 0, std::nullopt, 10);
  return settings;
}

// What one realisation gave: whether noise kept a term; of the true terms
// at S/N >= 5.5, how many there were and how many were kept.
struct Outcome {
  bool falseAlarm = false;
  int strong = 0, kept = 0;
};

// The true terms: frequencies at random from 0.05 to 15 c/d, amplitudes
// giving S/N from about 3 to 12 over the mean noise amplitude sqrt(pi / N) sigma.
std::vector<science::Sinusoid> drawTerms(std::mt19937_64& random) {
  std::uniform_real_distribution<double> frequency(0.05, 15), amplitude(0.4, 1.8), phase(0, 1);
  std::vector<science::Sinusoid> terms;
  for (int k = 0; k < TERMS; ++k) terms.push_back({frequency(random), amplitude(random), phase(random)});
  return terms;
}

// The S/N a true term has over the final noise: its amplitude over the box
// noise of the noise alone, on the default grid.
double trueSignalToNoise(const science::Sinusoid& term, const science::DataSeries& series,
                         const science::DataSeries& noiseOnly, const science::PrewhitenSettings& settings) {
  const std::vector<double> spectrum =
      science::amplitudeSpectrum(series.times, noiseOnly.values, {}, settings.grid, 1);
  return science::signalToNoise(term.amplitude, science::boxNoise(spectrum, settings.grid, term.frequency, settings.box));
}

Outcome realise(Rule rule, std::uint64_t seed, bool withSignal) {
  std::mt19937_64 random(seed);
  const std::vector<double> times = testing::nightlyTimes(random, OBSERVATIONS);
  const std::vector<science::Sinusoid> terms = withSignal ? drawTerms(random) : std::vector<science::Sinusoid>{};
  std::mt19937_64 noiseRandom(seed ^ 0x9e3779b97f4a7c15ULL);
  const science::DataSeries noiseOnly = testing::synthetic(times, {}, SIGMA, noiseRandom);
  science::DataSeries series = testing::noiseless(times, terms);
  for (std::size_t j = 0; j < times.size(); ++j) series.values[j] += noiseOnly.values[j] - 10;
  const science::PrewhitenSettings settings = settingsFor(rule, series);
  const science::Prewhitening result = science::prewhiten(series, settings, 1);
  Outcome outcome;
  if (!withSignal) {
    outcome.falseAlarm = !result.found.empty();
    return outcome;
  }
  const science::PrewhitenSettings judged = settingsFor(Rule::Defaults, series);
  for (const science::Sinusoid& term : terms) {
    if (trueSignalToNoise(term, series, noiseOnly, judged) < RECOVERY_SNR) continue;
    ++outcome.strong;
    for (const science::FoundFrequency& found : result.found) {
      if (std::abs(found.fit.frequency - term.frequency) < 1 / result.span) {
        ++outcome.kept;
        break;
      }
    }
  }
  return outcome;
}

// Every realisation on every core; each from its own seed, so the figures
// do not depend on the number of threads.
std::vector<Outcome> realiseAll(Rule rule, std::size_t runs, std::uint64_t firstSeed, bool withSignal) {
  std::vector<Outcome> outcomes(runs);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&] {
      for (std::size_t run = next++; run < runs; run = next++) outcomes[run] = realise(rule, firstSeed + run, withSignal);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

void report(const char* name, Rule rule, std::size_t noiseRuns, std::size_t signalRuns) {
  std::size_t alarms = 0;
  for (const Outcome& o : realiseAll(rule, noiseRuns, 1'000'000, false)) alarms += o.falseAlarm;
  int strong = 0, kept = 0;
  for (const Outcome& o : realiseAll(rule, signalRuns, 2'000'000, true)) {
    strong += o.strong;
    kept += o.kept;
  }
  const double alarmShare = static_cast<double>(alarms) / static_cast<double>(noiseRuns);
  std::printf("%-44s %6.2f%% (%zu of %zu, +- %.2f%%)   %6.1f%% (%d of %d)\n", name, 100 * alarmShare, alarms, noiseRuns,
              100 * std::sqrt(alarmShare * (1 - alarmShare) / static_cast<double>(noiseRuns)),
              strong ? 100.0 * kept / strong : 0.0, kept, strong);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t noiseRuns = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  const std::size_t signalRuns = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 600;
  std::printf("Detection rates: %zu observations on nightly sampling over 100 d, white noise; %zu pure-noise runs, "
              "%zu runs of %d terms (0.05 to 15 c/d)\n",
              OBSERVATIONS, noiseRuns, signalRuns, TERMS);
  std::printf("%-44s %-32s %s\n", "rule", "noise runs keeping a term", "true terms at S/N >= 5.5 kept");
  report("defaults: sampling's range, S/N 4, FAP 0.01", Rule::Defaults, noiseRuns, signalRuns);
  report("before: 0 to N / (2 T), S/N 4 alone", Rule::SignalToNoiseAlone, noiseRuns, signalRuns);
  report("S/N 4 alone over the sampling's range", Rule::SignalToNoiseAloneWideRange, noiseRuns, signalRuns);
  return 0;
}
