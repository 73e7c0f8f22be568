// make bench, the companion's spectrum: the amplitude spectrum by the
// non-uniform FFT against the direct sum and astropy's LombScargle "fast" at
// N = 10^5 and 10^6 over 100 days, to 50 and 500 c/d with R = 10, with the
// error against the direct sum; then the crossover between the two methods,
// which the automatic choice (fourier_sums.cpp) is set by.
//
// The direct sum runs whole where it takes under about 1e10 pairs; beyond,
// it is timed on the first and last 15,360 frequencies (both edges of the
// grid, where the transform errs most) and its time scaled to the whole grid,
// which the table says. Ours and astropy's are the best of three runs,
// astropy's its computation alone (the data already in numpy arrays).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "astropy_python.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/direct_sums.h"
#include "dftkit/science/fourier_sums.h"

namespace {

using dft::science::AmplitudeSpectra;
using dft::science::FrequencyGrid;
using dft::science::SpectrumSettings;
using dft::science::SumMethod;
using Clock = std::chrono::steady_clock;

constexpr double DAYS = 100;
constexpr double OVERSAMPLING = 10;
constexpr double WHOLE_DIRECT_PAIRS = 1e10;
constexpr std::size_t EDGE_FREQUENCIES = 15360;
constexpr int RUNS = 3;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Series {
  std::vector<double> times, values;
};

// Times uniform over the span (sorted, as files hold them), three sinusoids and noise.
Series benchSeries(std::size_t count) {
  std::mt19937_64 random(count);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 1);
  Series series;
  for (std::size_t j = 0; j < count; ++j) series.times.push_back(DAYS * unit(random));
  std::sort(series.times.begin(), series.times.end());
  for (double time : series.times) {
    series.values.push_back(2 * std::sin(2 * M_PI * 1.37 * time) + 0.5 * std::sin(2 * M_PI * (17.9 * time + 0.3)) +
                            0.1 * std::sin(2 * M_PI * 44.4 * time) + noise(random));
  }
  return series;
}

// Best of RUNS: our whole computation, plan included.
double oursSeconds(const Series& series, const FrequencyGrid& grid, unsigned threads, std::vector<double>* spectrum) {
  double best = INFINITY;
  for (int run = 0; run < RUNS; ++run) {
    const Clock::time_point start = Clock::now();
    SpectrumSettings settings;
    settings.threads = threads;
    std::vector<double> amplitudes = AmplitudeSpectra(series.times, {}, grid, settings).amplitudes(series.values);
    best = std::min(best, secondsSince(start));
    if (spectrum) *spectrum = std::move(amplitudes);
  }
  return best;
}

// The direct sum on all cores: whole, or on both edges of the grid and scaled.
struct DirectRun {
  double seconds = 0;
  bool whole = true;
  double error = 0;  // the transform's largest difference over its largest amplitude
};

DirectRun directRun(const Series& series, const FrequencyGrid& grid, const std::vector<double>& ours) {
  DirectRun direct;
  direct.whole = static_cast<double>(series.times.size()) * static_cast<double>(grid.count) <= WHOLE_DIRECT_PAIRS;
  std::vector<FrequencyGrid> parts;
  if (direct.whole) {
    parts.push_back(grid);
  } else {
    parts.push_back(FrequencyGrid{grid.first, grid.step, EDGE_FREQUENCIES});
    parts.push_back(FrequencyGrid{grid.at(grid.count - EDGE_FREQUENCIES), grid.step, EDGE_FREQUENCIES});
  }
  const double largest = *std::max_element(ours.begin(), ours.end());
  double timed = 0, worst = 0;
  std::size_t done = 0;
  for (const FrequencyGrid& part : parts) {
    SpectrumSettings settings;
    settings.method = SumMethod::Direct;
    const Clock::time_point start = Clock::now();
    const std::vector<double> exact = AmplitudeSpectra(series.times, {}, part, settings).amplitudes(series.values);
    timed += secondsSince(start);
    const std::size_t offset = part.first == grid.first ? 0 : grid.count - EDGE_FREQUENCIES;
    for (std::size_t k = 0; k < part.count; ++k) worst = std::max(worst, std::abs(ours[offset + k] - exact[k]));
    done += part.count;
  }
  direct.seconds = timed * static_cast<double>(grid.count) / static_cast<double>(done);
  direct.error = worst / largest;
  return direct;
}

// astropy's LombScargle "fast" on the same series and grid, best of RUNS,
// in seconds; negative when astropy is missing or fails.
double astropyFastSeconds(const Series& series, const FrequencyGrid& grid) {
  const std::string python = dft::bench::pythonWithAstropy();
  if (python.empty()) return -1;
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("spectrum_bench_" + std::to_string(::getpid()) + ".bin");
  {
    std::ofstream out(data, std::ios::binary);
    out.write(reinterpret_cast<const char*>(series.times.data()), std::streamsize(series.times.size() * sizeof(double)));
    out.write(reinterpret_cast<const char*>(series.values.data()), std::streamsize(series.values.size() * sizeof(double)));
  }
  const std::filesystem::path result = data.string() + ".out";
  char script[2048];
  std::snprintf(script, sizeof script,
                "%s - <<'EOF'\n"
                "import time, warnings, numpy as np\n"
                "warnings.simplefilter('ignore')\n"
                "from astropy.timeseries import LombScargle\n"
                "t, y = np.fromfile('%s').reshape(2, -1)\n"
                "f = %.17g + %.17g * np.arange(%zu)\n"
                "best = float('inf')\n"
                "for run in range(%d):\n"
                "    start = time.perf_counter()\n"
                "    LombScargle(t, y).power(f, method='fast', assume_regular_frequency=True)\n"
                "    best = min(best, time.perf_counter() - start)\n"
                "open('%s', 'w').write(repr(best))\n"
                "EOF",
                python.c_str(), data.c_str(), grid.first, grid.step, grid.count, RUNS, result.c_str());
  const int status = std::system(script);
  double seconds = -1;
  if (status == 0) std::ifstream(result) >> seconds;
  std::filesystem::remove(data);
  std::filesystem::remove(result);
  return seconds;
}

void spectrumTable() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("companion's amplitude spectrum, %.0f d, R = %.0f (times in s; speed-ups are ours on all %u cores):\n",
              DAYS, OVERSAMPLING, cores);
  std::printf("%9s %7s %9s %9s %9s %12s %9s %8s %9s %8s %11s\n", "N", "to c/d", "M", "ours", "ours 1c",
              "direct", "astropy", "vs fast", "vs direct", "method", "error");
  for (std::size_t count : {std::size_t{100'000}, std::size_t{1'000'000}}) {
    const Series series = benchSeries(count);
    for (double highest : {50.0, 500.0}) {
      const FrequencyGrid grid{0, 1 / (OVERSAMPLING * DAYS), static_cast<std::size_t>(highest * OVERSAMPLING * DAYS) + 1};
      std::vector<double> ours;
      const double all = oursSeconds(series, grid, 0, &ours);
      const double one = oursSeconds(series, grid, 1, nullptr);
      const DirectRun direct = directRun(series, grid, ours);
      const double astropy = astropyFastSeconds(series, grid);
      char astropyText[32] = "absent", versusFast[32] = "-";
      if (astropy > 0) {
        std::snprintf(astropyText, sizeof astropyText, "%.3f", astropy);
        std::snprintf(versusFast, sizeof versusFast, "%.1fx", astropy / all);
      }
      char directText[32];
      std::snprintf(directText, sizeof directText, "%.2f%s", direct.seconds, direct.whole ? "" : " (est)");
      const bool nonUniform = dft::science::nonUniformPays(count, grid.count);
      std::printf("%9zu %7.0f %9zu %9.4f %9.4f %12s %9s %8s %8.0fx %8s %11.2e\n", count, highest, grid.count, all, one,
                  directText, astropyText, versusFast, direct.seconds / all, nonUniform ? "nufft" : "direct",
                  direct.error);
      std::fflush(stdout);
    }
  }
  std::printf("(est): the direct sum timed on the first and last %zu frequencies and scaled to the grid.\n"
              "error: the largest |ours - direct| over the largest amplitude, on the frequencies summed directly.\n",
              EDGE_FREQUENCIES);
}

// One spectrum each way, best of RUNS, on `threads`.
double methodSeconds(const Series& series, const FrequencyGrid& grid, SumMethod method, unsigned threads) {
  double best = INFINITY;
  for (int run = 0; run < RUNS; ++run) {
    SpectrumSettings settings;
    settings.method = method;
    settings.threads = threads;
    const Clock::time_point start = Clock::now();
    AmplitudeSpectra(series.times, {}, grid, settings).amplitudes(series.values);
    best = std::min(best, secondsSince(start));
  }
  return best;
}

void crossoverTable() {
  std::printf("\ncrossover: direct sum over non-uniform FFT, time ratio (above 1: the FFT is quicker), and the automatic choice:\n");
  std::printf("%8s %8s %10s %12s %12s %8s\n", "N", "M", "pairs", "all cores", "one core", "chosen");
  for (std::size_t count : {std::size_t{64}, std::size_t{200}, std::size_t{1000}, std::size_t{10000}}) {
    const Series series = benchSeries(count);
    for (std::size_t frequencies : {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}}) {
      const FrequencyGrid grid{0, 1 / (OVERSAMPLING * DAYS), frequencies};
      const double ratioAll = methodSeconds(series, grid, SumMethod::Direct, 0) /
                              methodSeconds(series, grid, SumMethod::NonUniform, 0);
      const double ratioOne = methodSeconds(series, grid, SumMethod::Direct, 1) /
                              methodSeconds(series, grid, SumMethod::NonUniform, 1);
      std::printf("%8zu %8zu %10.1e %12.2f %12.2f %8s\n", count, frequencies,
                  static_cast<double>(count) * static_cast<double>(frequencies), ratioAll, ratioOne,
                  dft::science::nonUniformPays(count, frequencies) ? "nufft" : "direct");
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool crossoverOnly = argc > 1 && std::string(argv[1]) == "--crossover";
  if (!crossoverOnly) spectrumTable();
  crossoverTable();
  return 0;
}
