// A prewhitening's phases told from another epoch: the one a user asks for,
// rather than the middle of the span the fit counts from.
#pragma once

#include "dftkit/science/prewhitening.h"
#include "dftkit/science/sinusoid_fit.h"

namespace dft::science {

/// `term` counted from an epoch `shift` days later: its phase moves by
/// f shift, into [0, 1). {2, 1, 0.25} shifted by 0.5 d is {2, 1, 0.25}.
Sinusoid shiftedTerm(const Sinusoid& term, double shift);

/// The errors of that term: the phase's grows with the frequency's over the
/// shift, sqrt(sigma_phase^2 + (shift sigma_f)^2), since at the middle of the
/// span, where the fit counts from, the two are all but uncorrelated.
Sinusoid shiftedError(const Sinusoid& error, double shift);

/// The result with every phase, every kind of phase error (analytic,
/// covariance, corrected, Monte-Carlo) and the model counted from
/// `epoch` (days on the series' own axis, as its times): the model is the
/// same function of time, the residuals unchanged.
Prewhitening countedFrom(Prewhitening result, double epoch);

}  // namespace dft::science
