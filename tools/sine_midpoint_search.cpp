// Finds the float angles whose extended sine lies within the rounding
// test's bound E of a float midpoint: the angles for which the double
// evaluation cannot decide the stored sine. Random angles reach them once in
// about 10^8, so the unit tests take them from a table this search printed
// (tests/unit/trig_corner_test.cpp). Scans every positive float from 2^-60 to
// 2^31 on six threads; run by hand:
//
//   build/tools/sine_midpoint_search
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/extended_trig.h"
#include "analysis/trig_constants.h"

namespace {

namespace tc = dft::trig_constants;

struct Hit {
  std::uint32_t bits;
  long double distanceInBounds;  // |X - midpoint| / E
};

// |X - m| / E for the float midpoint m nearest X.
long double midpointDistance(long double x) {
  const long double a = std::fabs(x);
  const float nearest = static_cast<float>(a);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(nearest);
  const long double above = std::bit_cast<float>(bits + 1);
  const long double below = std::bit_cast<float>(bits - 1);
  const long double upper = (nearest + above) / 2;
  const long double lower = (nearest + below) / 2;
  const long double bound = a * tc::BOUND_RELATIVE + tc::BOUND_ABSOLUTE;
  return std::fmin(std::fabs(a - upper), std::fabs(a - lower)) / bound;
}

}  // namespace

int main() {
  const std::uint32_t first = std::bit_cast<std::uint32_t>(0x1p-60f);
  const std::uint32_t last = std::bit_cast<std::uint32_t>(static_cast<float>(tc::RANGE_LIMIT));
  constexpr unsigned THREADS = 6;
  std::vector<Hit> hits;
  std::mutex guard;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < THREADS; ++t) {
    workers.emplace_back([&, t] {
      const std::uint32_t span = (last - first) / THREADS + 1;
      const std::uint32_t begin = first + t * span;
      const std::uint32_t end = begin + span < last ? begin + span : last;
      for (std::uint32_t bits = begin; bits < end; ++bits) {
        const long double d = midpointDistance(dft::sinExtended(std::bit_cast<float>(bits)));
        if (d < 1.0L) {
          const std::lock_guard<std::mutex> lock(guard);
          hits.push_back({bits, d});
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (const Hit& h : hits) {
    std::printf("    {0x%08xU, %.3Lf},  // %a\n", h.bits, h.distanceInBounds, static_cast<double>(std::bit_cast<float>(h.bits)));
  }
}
