// The coverage table of the errors: over many noise realisations of two
// sinusoids near 1.4 and 2.7 c/d on nightly sampling, how often the true
// frequency lies within one error of each kind (analytic, least-squares
// covariance, covariance corrected by the residuals' correlation factor,
// Monte-Carlo), for white, heteroscedastic (weighted) and red AR(1) noise.
// About 68% is right. Usage: error_coverage [RUNS [MC_REFITS [OBSERVATIONS]]].
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "error_coverage.h"
#include "synthetic_series.h"

namespace {

using namespace dft;

const std::vector<science::Sinusoid> TRUTH{{1.37, 0.6, 0.1}, {2.71, 0.45, 0.6}};
constexpr double SIGMA = 0.5;
constexpr double RED_TAU = 2.4 / 24;  // days

void printRow(const char* name, const testing::Coverage& c) {
  std::printf("%-16s %8.0f%% %10.0f%% %9.0f%% %6.0f%%   %5.2f %9.2e %6zu %6zu\n", name, 100 * c.analytic,
              100 * c.covariance, 100 * c.corrected, 100 * c.monteCarlo, c.meanCorrelationFactor, c.frequencyScatter,
              c.cases, c.missed);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t runs = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 400;
  const std::size_t refits = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
  const std::size_t observations = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 600;
  std::mt19937_64 sampling(2026);
  const std::vector<double> times = testing::nightlyTimes(sampling, observations);
  std::printf("%zu observations on nightly sampling over 100 d; %zu realisations, %zu Monte-Carlo refits each\n",
              times.size(), runs, refits);
  std::printf("1-sigma coverage of the frequency (68%% is right)\n");
  std::printf("%-16s %9s %11s %10s %7s %7s %9s %6s %6s\n", "noise", "analytic", "covariance", "corrected", "MC",
              "mean D", "scatter", "cases", "missed");
  const testing::Realisation white = [](const std::vector<double>& t, std::mt19937_64& random) {
    return testing::synthetic(t, TRUTH, SIGMA, random);
  };
  const testing::Realisation varying = [](const std::vector<double>& t, std::mt19937_64& random) {
    return testing::heteroscedastic(t, TRUTH, SIGMA, random);
  };
  const testing::Realisation red = [](const std::vector<double>& t, std::mt19937_64& random) {
    return testing::redNoise(t, TRUTH, SIGMA, RED_TAU, random);
  };
  printRow("white", testing::frequencyCoverage(times, TRUTH, white, runs, refits, 1000));
  printRow("heteroscedastic", testing::frequencyCoverage(times, TRUTH, varying, runs, refits, 2000));
  printRow("  unweighted", testing::frequencyCoverage(times, TRUTH, varying, runs, refits, 2000, false));
  printRow("red, tau 2.4 h", testing::frequencyCoverage(times, TRUTH, red, runs, refits, 3000));
  return 0;
}
