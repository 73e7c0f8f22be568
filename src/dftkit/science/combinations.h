// Harmonics and combination frequencies among the frequencies found.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "dftkit/science/sinusoid_fit.h"

namespace dft::science {

/// The highest harmonic looked for.
inline constexpr int HIGHEST_HARMONIC = 10;

/// One mark per term, the terms named f1, f2, ... in their order: a term within
/// `tolerance` of n f_i (n = 2 to 10) or of f_i + f_j or |f_i - f_j| of
/// stronger terms is marked "2f1", "f1+f2" or "f2-f1"; others get "". With
/// f1 = 0.3 (amplitude 1) and f2 = 0.601 (0.2), tolerance 0.01, f2 is "2f1".
std::vector<std::string> combinationMarks(std::span<const Sinusoid> terms, double tolerance);

}  // namespace dft::science
