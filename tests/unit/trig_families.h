// Families of sweep angles for comparing the double-precision sine and cosine
// with the extended ones (double_trig_test.cpp and the long check), and the
// tally of that comparison.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "analysis/double_trig.h"
#include "analysis/extended_trig.h"
#include "analysis/fourier_sums.h"

namespace dft::trig_families {

using Generator = std::mt19937_64;

/// A family of extended angles; undecidedShare is the largest share of
/// in-range pairs the rounding test may leave undecided.
struct Family {
  const char* name;
  long double (*angle)(Generator&);
  std::uint64_t seed;
  double undecidedShare;
};

/// Names the family in a test's output.
inline void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

inline long double uniform(Generator& g, long double low, long double high) {
  return low + (high - low) * (static_cast<long double>(g()) * 0x1p-64L);
}
inline long double randomSign(Generator& g, long double x) { return (g() & 1) != 0 ? -x : x; }

/// The sweep's own angles: float frequencies and times through angleOf.
inline long double sweepAngle(Generator& g) {
  const auto f = static_cast<float>(uniform(g, 0, 50));
  const auto t = static_cast<float>(uniform(g, -1e4L, 1e4L));
  return angleOf(f, t);
}

/// Julian dates up to the frequencies whose angles near 2^31.
inline long double julianDateAngle(Generator& g) {
  const auto f = static_cast<float>(uniform(g, 0, 135));
  const auto t = static_cast<float>(uniform(g, 2.4e6L, 2.5e6L));
  return angleOf(f, t);
}

inline long double uniformAngle(Generator& g) { return uniform(g, -0x1p31L, 0x1p31L); }

/// Within 8 places of k pi/2, 1 <= k < 2^31 2/pi: the reduced argument is as
/// small as 2^-63 of the angle.
inline long double nearHalfPiMultiple(Generator& g) {
  const long double k = static_cast<long double>(1 + g() % 1367130550);
  long double x = k * 0x1.921fb54442d1846ap+0L;
  for (int step = static_cast<int>(g() % 17) - 8; step != 0; step += step > 0 ? -1 : 1) x = std::nextafter(x, step > 0 ? 0x1p31L : 0.0L);
  return randomSign(g, x);
}

/// Floats within 8 places of k pi/2: the sine's own angles there.
inline long double floatNearHalfPiMultiple(Generator& g) {
  const long double k = static_cast<long double>(1 + g() % 1367130550);
  float x = static_cast<float>(k * 0x1.921fb54442d1846ap+0L);
  for (int step = static_cast<int>(g() % 17) - 8; step != 0; step += step > 0 ? -1 : 1) x = std::nextafter(x, step > 0 ? 0x1p31f : 0.0f);
  return randomSign(g, x);
}

/// Log-uniform from 2^-60 to 2^-5, where the cosine is 1 to the last bits.
inline long double tinyAngle(Generator& g) { return randomSign(g, std::exp2(uniform(g, -60, -5))); }

/// 2^31 - 1024 to 2^31 + 256, both signs: the angles whose float reaches 2^31
/// and those beyond it are the total loss, never decided.
inline long double totalLossLimit(Generator& g) { return randomSign(g, 0x1p31L + uniform(g, -1024, 256)); }

inline const Family FAMILIES[] = {
    {"SweepAngles", sweepAngle, 11, 1e-5},
    {"JulianDates", julianDateAngle, 12, 1e-5},
    {"UniformTo2p31", uniformAngle, 13, 1e-5},
    {"NearHalfPiMultiples", nearHalfPiMultiple, 14, 1e-5},
    {"FloatsNearHalfPiMultiples", floatNearHalfPiMultiple, 15, 1e-5},
    {"TinyAngles", tinyAngle, 16, 1e-5},
    {"TotalLossLimit", totalLossLimit, 17, 1e-4},
};

/// The comparison of decided lanes with the extended values.
struct Tally {
  long inRange = 0;            ///< pairs the extended sweep computes (no total loss)
  long undecidedInRange = 0;   ///< of them, left to the extended code
  long compared = 0;           ///< decided pairs compared
  long differing = 0;          ///< decided pairs whose values are not the extended ones
  long decidedOutOfRange = 0;  ///< decided pairs the extended sweep rejects
  std::string firstDifference;

  void compare(long double theta, const TrigAngles& angles, const DecidedTrig& decided, int lane) {
    const auto theta32 = static_cast<float>(theta);
    const bool defined = std::fabs(theta) < TOTAL_LOSS_ANGLE && std::fabs(static_cast<long double>(theta32)) < TOTAL_LOSS_ANGLE;
    if (!defined) {
      decidedOutOfRange += decided.decided[lane];
      return;
    }
    ++inRange;
    if (decided.decided[lane] == 0) {
      ++undecidedInRange;
      return;
    }
    ++compared;
    const long double cosine = cosExtended(theta);
    const long double sine = sinExtended(theta32);
    const bool same = std::bit_cast<std::uint32_t>(static_cast<float>(cosine)) == std::bit_cast<std::uint32_t>(decided.cosine[lane]) &&
                      std::bit_cast<std::uint32_t>(static_cast<float>(sine)) == std::bit_cast<std::uint32_t>(decided.sine[lane]) &&
                      decided.sineLow[lane] <= sine && sine <= decided.sineHigh[lane] &&
                      static_cast<double>(theta32) == angles.sineAngle[lane];
    if (!same && differing++ == 0) {
      std::ostringstream text;
      text << std::hexfloat << "angle " << theta << ": cos " << cosine << " stored " << decided.cosine[lane] << ", sin "
           << sine << " stored " << decided.sine[lane] << " in [" << decided.sineLow[lane] << ", " << decided.sineHigh[lane] << "]";
      firstDifference = text.str();
    }
  }

  void add(const Tally& other) {
    inRange += other.inRange;
    undecidedInRange += other.undecidedInRange;
    compared += other.compared;
    differing += other.differing;
    decidedOutOfRange += other.decidedOutOfRange;
    if (firstDifference.empty()) firstDifference = other.firstDifference;
  }
};

}  // namespace dft::trig_families
