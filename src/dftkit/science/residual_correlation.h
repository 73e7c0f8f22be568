// How far the residuals of a fit are correlated in time, from the runs of
// residuals of one sign (Schwarzenberg-Czerny 1991, MNRAS 253, 198): noise
// correlated over D observations makes runs D times longer than independent
// noise does, and the errors of the fit sqrt(D) times too small.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace dft::science {

/// A correlation factor above this is worth a warning: the errors of the fit
/// are then more than sqrt(1.5) = 1.22 times too small.
inline constexpr double CORRELATED_RESIDUALS = 1.5;

/// The order of the observations in time: indices sorted by time, ties kept in
/// file order. Times {3, 1, 2} give {1, 2, 0}.
std::vector<std::size_t> timeOrder(std::span<const double> times);

/// The runs of one sign among residuals taken in time order; a zero residual
/// counts as positive. Signs + + - - + + - - give 4 runs, 4 positive, of 8.
struct SignRuns {
  std::size_t runs = 0;
  std::size_t positive = 0;
  std::size_t count = 0;
  double meanLength() const;  ///< count / runs: 2 above
};
SignRuns signRuns(std::span<const double> times, std::span<const double> residuals);

/// D: the mean length of the runs over the mean length independent signs
/// would give with the same numbers of each; that is, the runs chance gives,
/// 1 + 2 n+ n- / N, over the runs there are. At least 1: fewer runs than
/// chance never make the errors smaller. The runs above (4 where chance gives
/// 5) give 1.25; alternating signs give 1.
double correlationFactor(const SignRuns& runs);

}  // namespace dft::science
