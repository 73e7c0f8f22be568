// make bench, the prewhitening part: the whole loop on N = 10,000 observations
// over 100 days, fmax 50 c/d, oversampling 10 (50,001 frequencies) and 10
// frequencies found; then one amplitude spectrum on every core and on one,
// beside astropy's LombScargle on the same grid when python3-astropy is
// installed. Every figure is nanoseconds per (observation, frequency) pair.
// Given dftkit (and the previous release's), then the whole process of
// `dftkit prewhiten` on one core, N = 10^4 and 10^5, 10 and 50 terms, beside
// the previous release and astropy's 'fast' LombScargle with scipy's
// curve_fit doing the same loop (bench/prewhiten_peer.py), interleaved, best
// of ROUNDS, with the load printed.
//   prewhiten_bench [DFTKIT [PREVIOUS_DFTKIT PREVIOUS_NAME]]
#include <sched.h>
#include <unistd.h>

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
#include "dftkit/science/prewhitening.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t OBSERVATIONS = 10'000;
constexpr double DAYS = 100;
constexpr double HIGHEST_FREQUENCY = 50;
constexpr double OVERSAMPLING = 10;
constexpr std::size_t FREQUENCIES_FOUND = 10;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ten sinusoids of falling amplitude at unrelated frequencies, with noise.
dft::science::DataSeries benchSeries() {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 0.05);
  dft::science::DataSeries series;
  for (std::size_t j = 0; j < OBSERVATIONS; ++j) series.times.push_back(DAYS * j / (OBSERVATIONS - 1) + 0.003 * unit(random));
  for (double time : series.times) {
    double value = 0;
    for (std::size_t i = 0; i < FREQUENCIES_FOUND; ++i) {
      value += (1.0 - 0.08 * i) * std::sin(2 * M_PI * ((0.37 + 4.71 * i) * time + 0.1 * i));
    }
    series.values.push_back(value + noise(random));
    series.storedTimes.push_back(static_cast<float>(time));
  }
  return series;
}

double nsPerPair(double seconds, std::size_t spectra, std::size_t frequencies) {
  return seconds * 1e9 / (static_cast<double>(spectra) * OBSERVATIONS * static_cast<double>(frequencies));
}

// astropy's exact LombScargle ("cython") and its fast approximate one on the
// same series and grid, timed inside Python. Returns false when astropy is absent.
bool runAstropy(const dft::science::DataSeries& series, const dft::science::FrequencyGrid& grid, double allCores,
                double oneCore) {
  const std::string python = dft::bench::pythonWithAstropy();
  if (python.empty()) {
    std::printf("astropy: not installed (apt-get install python3-astropy python3-numpy); skipped\n");
    return false;
  }
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("prewhiten_bench_" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(data);
    out.precision(17);
    for (std::size_t j = 0; j < series.times.size(); ++j) out << series.times[j] << ' ' << series.values[j] << '\n';
  }
  char script[2048];
  std::snprintf(script, sizeof script,
                "%s - <<'EOF'\n"
                "import time, warnings, numpy as np\n"
                "warnings.simplefilter('ignore')\n"
                "from astropy.timeseries import LombScargle\n"
                "t, y = np.loadtxt('%s', unpack=True)\n"
                "f = %.17g + %.17g * np.arange(%zu)\n"
                "ls = LombScargle(t, y)\n"
                "for method in ('cython', 'fast'):\n"
                "    start = time.perf_counter()\n"
                "    ls.power(f, method=method, assume_regular_frequency=True)\n"
                "    seconds = time.perf_counter() - start\n"
                "    per_pair = seconds * 1e9 / (len(t) * len(f))\n"
                "    exact = 'exact' if method == 'cython' else 'approximate'\n"
                "    print('astropy LombScargle %%-6s (%%s): %%7.3f ns per pair, %%6.2f s; ours %%.1f times faster on all cores, %%.1f on one'\n"
                "          %% (method, exact, per_pair, seconds, per_pair / %.17g, per_pair / %.17g))\n"
                "EOF",
                python.c_str(), data.c_str(), grid.first, grid.step, grid.count, allCores, oneCore);
  const int status = std::system(script);
  std::filesystem::remove(data);
  return status == 0;
}

// Whole processes side by side.
constexpr int ROUNDS = 3;

struct Contender {
  std::string name;
  std::string command;  ///< with DATA and COUNT to fill in
};

struct RaceCase {
  std::size_t observations;
  std::size_t terms;
  bool withPeer;  ///< the Python loop where it ends in reasonable time
  int rounds;     ///< fewer where the release takes minutes
};

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string filled(std::string command, const std::string& data, std::size_t terms) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"DATA", data}, {"COUNT", std::to_string(terms)}}) {
    for (std::size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), value);
  }
  return command;
}

// The benchmark's series of `observations` written as a text table.
std::filesystem::path writtenSeries(std::size_t observations) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("prewhiten_race_" + std::to_string(::getpid()) + "_" +
                                      std::to_string(observations) + ".txt");
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 0.05);
  std::ofstream out(path);
  out.precision(17);
  for (std::size_t j = 0; j < observations; ++j) {
    const double time = DAYS * j / (observations - 1) + 0.003 * unit(random);
    double value = 0;
    for (std::size_t i = 0; i < FREQUENCIES_FOUND; ++i) {
      value += (1.0 - 0.08 * i) * std::sin(2 * M_PI * ((0.37 + 4.71 * i) * time + 0.1 * i));
    }
    out << time << ' ' << value + noise(random) << '\n';
  }
  return path;
}

void race(const std::vector<Contender>& contenders, const std::string& peer) {
  // One core for every process: the children inherit the affinity.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(std::max(0, sched_getcpu()), &one);
  sched_setaffinity(0, sizeof one, &one);
  std::printf("prewhiten, whole process on one core, fmax %.0f c/d, interleaved, best of %d (or as marked); load %s\n",
              HIGHEST_FREQUENCY, ROUNDS, loadAverage().c_str());
  const std::vector<RaceCase> cases{{10'000, 10, true, ROUNDS}, {100'000, 10, true, ROUNDS}, {10'000, 50, false, 1}};
  for (const RaceCase& c : cases) {
    const std::filesystem::path data = writtenSeries(c.observations);
    std::vector<Contender> running = contenders;
    if (c.withPeer && !peer.empty()) running.push_back({"astropy fast + scipy curve_fit", peer});
    std::vector<double> best(running.size(), 1e300);
    for (int round = 0; round < c.rounds; ++round) {
      for (std::size_t k = 0; k < running.size(); ++k) {
        const Clock::time_point start = Clock::now();
        const int status = std::system(filled(running[k].command, data.string(), c.terms).c_str());
        const double seconds = secondsSince(start);
        best[k] = status == 0 ? std::min(best[k], seconds) : -1;
      }
    }
    std::printf("  N = %zu, %zu terms (best of %d):\n", c.observations, c.terms, c.rounds);
    for (std::size_t k = 0; k < running.size(); ++k) {
      if (best[k] < 0) {
        std::printf("    %-34s failed\n", running[k].name.c_str());
        continue;
      }
      std::printf("    %-34s %8.2f s   this build %.2fx faster\n", running[k].name.c_str(), best[k], best[k] / best[0]);
    }
    std::filesystem::remove(data);
    std::fflush(stdout);
  }
  std::printf("  load after: %s\n", loadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const dft::science::DataSeries series = benchSeries();
  dft::science::PrewhitenSettings settings;
  settings.grid = *dft::science::searchGrid(series, 0, HIGHEST_FREQUENCY, OVERSAMPLING);
  settings.count = FREQUENCIES_FOUND;
  settings.snr = 0;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  // 1. The whole loop: one spectrum per frequency found and one of the final residuals.
  Clock::time_point start = Clock::now();
  const dft::science::Prewhitening result = dft::science::prewhiten(series, settings);
  const double loopSeconds = secondsSince(start);
  std::printf("prewhitening: N = %zu over %.0f d, %zu frequencies to %.0f c/d, %zu found in %.2f s "
              "(%zu spectra, %.3f ns per pair overall, %u threads)\n",
              OBSERVATIONS, series.span(), settings.grid.count, HIGHEST_FREQUENCY, result.found.size(), loopSeconds,
              result.found.size() + 1, nsPerPair(loopSeconds, result.found.size() + 1, settings.grid.count), cores);

  // 2. One spectrum alone, on every core and on one.
  start = Clock::now();
  dft::science::amplitudeSpectrum(series.times, series.values, settings.grid);
  const double allCores = nsPerPair(secondsSince(start), 1, settings.grid.count);
  start = Clock::now();
  dft::science::amplitudeSpectrum(series.times, series.values, settings.grid, 1);
  const double oneCore = nsPerPair(secondsSince(start), 1, settings.grid.count);
  std::printf("amplitude spectrum: %.3f ns per pair on %u threads, %.3f ns per pair on one\n", allCores, cores,
              oneCore);

  // 3. astropy on the same grid.
  std::fflush(stdout);
  runAstropy(series, settings.grid, allCores, oneCore);
  std::fflush(stdout);

  // 4. Whole processes on one core.
  if (argc < 2) return 0;
  const std::string quiet = " > /dev/null 2>&1";
  const std::string ours = " prewhiten DATA --fmax 50 --count COUNT --snr 1e-9";
  // This build stops on the false-alarm probability as well, which the release does not know.
  std::vector<Contender> contenders{{"this build", std::string(argv[1]) + ours + " --fap 1" + quiet}};
  if (argc >= 4) contenders.push_back({std::string("release ") + argv[3], std::string(argv[2]) + ours + quiet});
  std::string peer;
  const std::string python = dft::bench::pythonWithAstropy();
  if (!python.empty() && std::system((python + " -c 'import scipy.optimize' >/dev/null 2>&1").c_str()) == 0) {
    peer = "OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 " + python + " " + DFT_BENCH_SOURCE_DIR +
           "/prewhiten_peer.py DATA 50 COUNT /dev/null" + quiet;
  } else {
    std::printf("astropy with scipy: not installed (apt-get install python3-astropy python3-scipy); skipped\n");
  }
  race(contenders, peer);
  return 0;
}
