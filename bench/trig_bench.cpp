// Micro-benchmark of one sine and one cosine per (observation, frequency)
// pair, shaped like the sweep's inner loop: the cosine of an extended angle,
// the sine of that angle rounded to float, both results stored as floats.
// Compares the inlined extended functions with the C library's cosl/sinl and
// with the x87 fcos/fsin instructions. The build makes it; run it by hand:
//
//   build/bench/trig_bench
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "analysis/extended_trig.h"
#include "analysis/fault_policy.h"

namespace {

long double x87Sin(long double x) {
  long double y;
  asm("fsin" : "=t"(y) : "0"(x));
  return y;
}

long double x87Cos(long double x) {
  long double y;
  asm("fcos" : "=t"(y) : "0"(x));
  return y;
}

struct Sums {
  float cosSum = 0;
  float sinSum = 0;
};

template <typename Cos, typename Sin>
[[gnu::noinline]] Sums sweepPass(const std::vector<long double>& angles, Cos cosine, Sin sine) {
  Sums sums;
  for (const long double theta : angles) {
    const float c = static_cast<float>(cosine(theta));
    const float theta32 = static_cast<float>(theta);
    const float s = static_cast<float>(sine(static_cast<long double>(theta32)));
    sums.cosSum = static_cast<float>(c + static_cast<long double>(sums.cosSum));
    sums.sinSum = static_cast<float>(s + static_cast<long double>(sums.sinSum));
  }
  return sums;
}

template <typename Cos, typename Sin>
void measure(const char* name, const std::vector<long double>& angles, Cos cosine, Sin sine) {
  constexpr int PASSES = 40;
  double best = 1e300;
  Sums sums;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < PASSES; ++pass) sums = sweepPass(angles, cosine, sine);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / (static_cast<double>(PASSES) * angles.size()));
  }
  std::printf("%-22s %7.1f ns per cos+sin pair   (sums %g %g)\n", name, best, sums.cosSum, sums.sinSum);
}

}  // namespace

int main() {
  std::mt19937_64 generator(20240611);
  // The first range keeps every angle in one quadrant, so its branches are
  // predictable; in the others the quadrant is as random as in the sweep.
  const double ranges[][2] = {{0.1, 0.7}, {0, 1e3}, {1e6, 2147483648.0}};
  for (const auto& range : ranges) {
    std::uniform_real_distribution<long double> angle(range[0], range[1]);
    std::vector<long double> angles(1 << 16);
    for (long double& a : angles) a = angle(generator);
    std::printf("angles uniform in [%g, %g)\n", range[0], range[1]);
    measure("extended (inline)", angles, [](long double x) { return dft::cosExtended(x); },
            [](long double x) { return dft::sinExtended(x); });
    measure("cosl/sinl", angles, [](long double x) { return cosl(x); }, [](long double x) { return sinl(x); });
    measure("x87 fcos/fsin", angles, x87Cos, x87Sin);
  }
}
