// The fit's sine and cosine of cycles: within CYCLE_TRIG_ERROR of the exact
// values at any size of angle, exact at the quarter turns, and the same for
// a lane whatever its neighbours or the length of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dftkit/science/cycle_trig.h"

namespace dft::science {
namespace {

// sin and cos of 2 pi c to about 1e-19: c less its nearest integer is
// exact, and the long double angle of what is left is small.
long double exactSine(double cycles) { return std::sin(2 * M_PIl * (cycles - std::nearbyint(cycles))); }
long double exactCosine(double cycles) { return std::cos(2 * M_PIl * (cycles - std::nearbyint(cycles))); }

TEST(CycleTrigTest, HeaderExampleAndTheQuarterTurns) {
  struct Case {
    double cycles;
    double sine;
    double cosine;
  };
  const std::vector<Case> cases{{0, 0, 1},     {0.25, 1, 0},   {0.5, 0, -1},   {0.75, -1, 0},     {-0.25, -1, 0},
                                {-0.5, 0, -1}, {1e6, 0, 1},    {-1e6 - 0.25, -1, 0}, {2500.75, -1, 0}};
  std::vector<double> cycles, sines(cases.size()), cosines(cases.size());
  for (const Case& c : cases) cycles.push_back(c.cycles);
  sinCosOfCycles(cycles, sines, cosines);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(std::abs(sines[k]), std::abs(cases[k].sine)) << cases[k].cycles;
    EXPECT_EQ(std::abs(cosines[k]), std::abs(cases[k].cosine)) << cases[k].cycles;
    if (cases[k].sine != 0) {
      EXPECT_EQ(sines[k], cases[k].sine) << cases[k].cycles;
    }
    if (cases[k].cosine != 0) {
      EXPECT_EQ(cosines[k], cases[k].cosine) << cases[k].cycles;
    }
  }
}

TEST(CycleTrigTest, WithinItsErrorAtEverySizeOfAngle) {
  std::mt19937_64 random(3);
  for (double range : {0.125, 1.0, 50.0, 5e3, 1e7}) {
    std::uniform_real_distribution<double> draw(-range, range);
    std::vector<double> cycles(10'001);
    for (double& c : cycles) c = draw(random);
    // The octant edges, where the reduction changes quarter.
    for (double edge : {0.125, 0.375, 0.625, 0.875}) {
      cycles.push_back(std::nextafter(edge, 0.0));
      cycles.push_back(edge);
      cycles.push_back(std::nextafter(edge, 1.0));
    }
    std::vector<double> sines(cycles.size()), cosines(cycles.size());
    sinCosOfCycles(cycles, sines, cosines);
    double worst = 0;
    for (std::size_t k = 0; k < cycles.size(); ++k) {
      worst = std::max(worst, static_cast<double>(std::abs(sines[k] - exactSine(cycles[k]))));
      worst = std::max(worst, static_cast<double>(std::abs(cosines[k] - exactCosine(cycles[k]))));
    }
    EXPECT_LE(worst, CYCLE_TRIG_ERROR) << "cycles within " << range;
  }
}

// Vector lanes, their remainder loop and a lone value give the same bits.
TEST(CycleTrigTest, ALaneIsTheSameWhateverTheRun) {
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> draw(-100, 100);
  std::vector<double> cycles(37);
  for (double& c : cycles) c = draw(random);
  std::vector<double> sines(cycles.size()), cosines(cycles.size());
  sinCosOfCycles(cycles, sines, cosines);
  for (std::size_t k = 0; k < cycles.size(); ++k) {
    double sine = 0, cosine = 0;
    sinCosOfCycles({&cycles[k], 1}, {&sine, 1}, {&cosine, 1});
    EXPECT_EQ(sine, sines[k]) << k;
    EXPECT_EQ(cosine, cosines[k]) << k;
  }
}

}  // namespace
}  // namespace dft::science
