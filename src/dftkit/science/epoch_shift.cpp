/*
 * Moves a finished prewhitening to another epoch: one shift, new epoch less old, goes through two
 * helpers that change phases and phase errors but leave frequencies and amplitudes alone.
 */
#include "dftkit/science/epoch_shift.h"

#include <cmath>

namespace dft::science {

Sinusoid shiftedTerm(const Sinusoid& term, double shift) {
  const double phase = term.phase + term.frequency * shift;
  // Floor also lifts negative phases: frequency 1, phase 0.25 and shift -0.5 give -0.25, stored as
  // 0.75.
  return Sinusoid{term.frequency, term.amplitude, phase - std::floor(phase)};
}

Sinusoid shiftedError(const Sinusoid& error, double shift) {
  return Sinusoid{error.frequency, error.amplitude, std::hypot(error.phase, shift * error.frequency)};
}

Prewhitening countedFrom(Prewhitening result, double epoch) {
  // Needs the old epoch, so it comes before result.epoch is overwritten.
  const double shift = epoch - result.epoch;
  for (FoundFrequency& found : result.found) {
    found.fit = shiftedTerm(found.fit, shift);
    found.analyticError = shiftedError(found.analyticError, shift);
    found.fitError = shiftedError(found.fitError, shift);
    found.correctedError = shiftedError(found.correctedError, shift);
    if (found.monteCarloError) found.monteCarloError = shiftedError(*found.monteCarloError, shift);
  }
  for (Sinusoid& term : result.model.terms) term = shiftedTerm(term, shift);
  result.model.epoch = epoch;
  result.epoch = epoch;
  return result;
}

}  // namespace dft::science
