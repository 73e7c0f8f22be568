/*
 * Picks one kind of error for a whole result, words the note that names it, and reads that kind
 * from a term. The note asks recommendedError itself, so text and choice cannot differ; a table
 * should pass the same kind to errorOf for each term.
 */
#include "dftkit/report/recommended_error.h"

#include <algorithm>
#include <limits>

#include "dftkit/io/number_text.h"

namespace dft::kit {

ErrorKind recommendedError(const science::Prewhitening& result) {
  // One term without a Monte-Carlo error turns the whole table to Corrected, so kinds are not
  // mixed. With refits made but no term found, all_of is true and the answer is MonteCarlo.
  const bool refitted = result.monteCarloRuns > 0 &&
                        std::all_of(result.found.begin(), result.found.end(), [](const science::FoundFrequency& found) {
                          return found.monteCarloError.has_value();
                        });
  return refitted ? ErrorKind::MonteCarlo : ErrorKind::Corrected;
}

std::string recommendedErrorNote(const science::Prewhitening& result) {
  if (recommendedError(result) == ErrorKind::MonteCarlo) {
    // Failed refits are not counted: 200 runs with 3 failed are told as 197.
    return "errors quoted: _mc, the scatter of " + std::to_string(result.monteCarloRuns - result.monteCarloFailed) +
           " refits to residuals resampled in blocks of " + std::to_string(result.monteCarloBlock);
  }
  return "errors quoted: _corr, the least-squares covariance x sqrt(D), D = " +
         printfText("%.2f", result.correlationFactor);
}

science::Sinusoid errorOf(const science::FoundFrequency& found, ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Analytic:
      return found.analyticError;
    case ErrorKind::LeastSquares:
      return found.fitError;
    case ErrorKind::Corrected:
      return found.correctedError;
    // Leaves the switch because this error is optional and may have to be given as NaNs.
    case ErrorKind::MonteCarlo:
      break;
  }
  if (found.monteCarloError) return *found.monteCarloError;
  constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  return {NONE, NONE, NONE};
}

// From P = 1 / f, whose slope has the size 1 / f^2: f = 2 c/d with an error of 0.01 gives 0.01 / 4
// = 0.0025 d. The frequency must not be 0.
double periodError(double frequency, double frequencyError) { return frequencyError / (frequency * frequency); }

}  // namespace dft::kit
