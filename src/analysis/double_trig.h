// The sweep's sine and cosine evaluated in double precision, with a proven
// error bound, and the rounding test that decides from it the stored values
// of the extended evaluation (extended_trig.h) without computing them.
//
// The extended functions define every value; this is a shortcut that takes a
// value only where its bound proves the stored result, and says "undecided"
// everywhere else. docs/fast-trig.md is the proof; tools/fast_trig_bounds.cpp
// derives the constants of trig_constants.h and checks that they are proven.
#pragma once

#include <cstdint>

#include "analysis/trig_constants.h"

namespace dft {

/// Pairs of one observation and consecutive frequencies taken at a time.
inline constexpr int TRIG_LANES = 16;

/// The arguments of TRIG_LANES pairs: the cosine's extended angle as the
/// exact sum high + low of two doubles, and the sine's angle rounded to float.
struct TrigAngles {
  double cosineHigh[TRIG_LANES];
  double cosineLow[TRIG_LANES];
  double sineAngle[TRIG_LANES];  ///< a float's value
};

/// What the extended evaluation gives, where the bound decides it.
struct DecidedTrig {
  float cosine[TRIG_LANES];   ///< float(cosExtended(angle)) when decided
  float sine[TRIG_LANES];     ///< float(sinExtended(sineAngle)) when decided
  double sineLow[TRIG_LANES]; ///< sineLow <= sinExtended(sineAngle) <= sineHigh, when decided
  double sineHigh[TRIG_LANES];
  std::uint8_t decided[TRIG_LANES];  ///< 1 where all of the lane's values above hold
};

/// Evaluates all TRIG_LANES lanes (unused lanes may hold any angle, 0 say).
/// A lane is decided only when both angles are below 2^31 in magnitude and
/// the bound puts each extended value inside one float's rounding interval;
/// otherwise its outputs are unspecified. Uses AVX-512 or AVX2 where the
/// processor has them, with the same results as without. Example: angles 0, 0 decide
/// cosine 1, sine 0, sineLow == sineHigh == 0.
void decideTrig(const TrigAngles& angles, DecidedTrig& decided);

/// The instruction sets decideTrig is written for, each with the same results.
enum class TrigCode : std::uint8_t { Baseline, Avx2, Avx512 };

/// The widest the processor runs; decideTrig uses it.
TrigCode bestTrigCode();

/// decideTrig in the given code, which the processor must run; for the tests
/// that compare the codes: decideTrigWith(TrigCode::Baseline, ...) runs anywhere.
void decideTrigWith(TrigCode code, const TrigAngles& angles, DecidedTrig& decided);

}  // namespace dft
