// Which of a term's four errors a table for a paper quotes, chosen by one rule
// and named wherever it is used.
#pragma once

#include <string>

#include "dftkit/science/prewhitening.h"

namespace dft::kit {

/// The errors prewhiten gives each parameter.
enum class ErrorKind {
  Analytic,      ///< for uncorrelated noise, from the residuals' rms
  LeastSquares,  ///< the least-squares covariance (_ls)
  Corrected,     ///< _ls times sqrt(D), D the residuals' correlation factor (_corr)
  MonteCarlo,    ///< the scatter of refits to resampled residuals (_mc)
};

/// The error to quote: the Monte-Carlo one when the run made refits (it
/// holds for correlated and non-Gaussian noise alike), else the covariance
/// corrected for correlated residuals, which is the least-squares one when
/// the residuals are not correlated (D = 1).
ErrorKind recommendedError(const science::Prewhitening& result);

/// One line that names it for the table's note: "errors quoted: _corr, the
/// least-squares covariance x sqrt(D), D = 1.12".
std::string recommendedErrorNote(const science::Prewhitening& result);

/// That error of each parameter of `found`; NaNs for a Monte-Carlo error the
/// run did not make.
science::Sinusoid errorOf(const science::FoundFrequency& found, ErrorKind kind);

/// The period's error from the frequency's: sigma_P = sigma_f / f^2.
double periodError(double frequency, double frequencyError);

}  // namespace dft::kit
