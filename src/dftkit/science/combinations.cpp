/*
 * Names the terms that may be explained by stronger ones. Each term is first tried as a harmonic
 * and, only if that fails, as a sum or difference of two others. The first match in term order
 * wins, not the nearest, so the order of the terms can decide the mark.
 */
#include "dftkit/science/combinations.h"

#include <cmath>
#include <optional>

namespace dft::science {
namespace {

std::string name(std::size_t index) { return "f" + std::to_string(index + 1); }

// Strict, so terms of equal amplitude never explain each other and no two terms can each be marked
// by the other.
bool stronger(const Sinusoid& than, const Sinusoid& term) { return than.amplitude > term.amplitude; }

// "3f1" when the term is near a harmonic of a stronger one.
std::optional<std::string> harmonicMark(std::span<const Sinusoid> terms, std::size_t which, double tolerance) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i == which || !stronger(terms[i], terms[which])) continue;
    for (int n = 2; n <= HIGHEST_HARMONIC; ++n) {
      // The tolerance is not widened with n, though an error in the base frequency grows n-fold.
      if (std::abs(terms[which].frequency - n * terms[i].frequency) <= tolerance) {
        return std::to_string(n) + name(i);
      }
    }
  }
  return std::nullopt;
}

// "f1+f2" or "f2-f1" when the term is near a sum or difference of stronger ones.
std::optional<std::string> combinationMark(std::span<const Sinusoid> terms, std::size_t which, double tolerance) {
  const double frequency = terms[which].frequency;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    for (std::size_t j = i + 1; j < terms.size(); ++j) {
      if (i == which || j == which || !stronger(terms[i], terms[which]) || !stronger(terms[j], terms[which])) continue;
      if (std::abs(frequency - (terms[i].frequency + terms[j].frequency)) <= tolerance) return name(i) + "+" + name(j);
      // The lower is taken from the higher to keep the difference positive: f1 = 3 and f2 = 5 mark
      // a weaker term at 2 as "f2-f1".
      const bool iHigher = terms[i].frequency >= terms[j].frequency;
      const std::size_t high = iHigher ? i : j, low = iHigher ? j : i;
      if (std::abs(frequency - (terms[high].frequency - terms[low].frequency)) <= tolerance) {
        return name(high) + "-" + name(low);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> combinationMarks(std::span<const Sinusoid> terms, double tolerance) {
  std::vector<std::string> marks;
  for (std::size_t which = 0; which < terms.size(); ++which) {
    std::optional<std::string> mark = harmonicMark(terms, which, tolerance);
    if (!mark) mark = combinationMark(terms, which, tolerance);
    // An unmarked term still gets its entry, which keeps marks and terms aligned by index.
    marks.push_back(mark.value_or(""));
  }
  return marks;
}

}  // namespace dft::science
