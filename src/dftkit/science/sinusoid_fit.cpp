#include "dftkit/science/sinusoid_fit.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dftkit/science/fit_sums.h"
#include "dftkit/science/gsl_handles.h"

namespace dft::science {
namespace {

// Term `i` as the parameter vector holds it (not yet normalised), after `sets` zero points.
Sinusoid parameterTerm(std::span<const double> parameters, std::size_t i, std::size_t sets) {
  const std::size_t at = termStart(i, sets);
  return {parameters[at], parameters[at + 1], parameters[at + 2]};
}

// A negative amplitude is the same term half a cycle on.
Sinusoid normalised(Sinusoid term) {
  if (term.amplitude < 0) {
    term.amplitude = -term.amplitude;
    term.phase += 0.5;
  }
  term.phase -= std::floor(term.phase);
  return term;
}

// The fit on the observations, its passes over them shared over `team`
// (none: this thread alone).
FitResult fitOn(std::span<const double> times, std::span<const double> values, std::span<const double> rootWeights,
                std::span<const std::size_t> sets, const SinusoidModel& start, std::size_t maxIterations,
                WorkerTeam* team) {
  const std::size_t count = times.size();
  const std::size_t setCount = start.setCount();
  const std::size_t parameters = termStart(start.terms.size(), setCount);
  FitSums sums(times, values, rootWeights, start.epoch, parameters, team, sets, setCount);
  gsl::NormalEquationProblem problem;
  problem.observations = count;
  problem.parameters = parameters;
  problem.residuals = [&](std::span<const double> x, std::span<double> out) { sums.residuals(x, out); };
  problem.normalEquations = [&](std::span<const double> x, std::span<const double> u, std::span<double> jtu,
                                std::span<double> jtj) { sums.normalEquations(x, u, jtu, jtj); };
  problem.jacobianTimes = [&](std::span<const double> x, std::span<const double> u, std::span<double> out) {
    sums.jacobianTimes(x, u, out);
  };

  std::vector<double> initial(parameters);
  for (std::size_t set = 0; set < setCount; ++set) initial[set] = start.zeroPointOf(set);
  for (std::size_t i = 0; i < start.terms.size(); ++i) {
    initial[termStart(i, setCount)] = start.terms[i].frequency;
    initial[termStart(i, setCount) + 1] = start.terms[i].amplitude;
    initial[termStart(i, setCount) + 2] = start.terms[i].phase;
  }
  // Frequencies and phases differ in size by the time span: the solver
  // scales the parameters by J^T J's diagonal.
  const gsl::NormalEquationSolution solution = gsl::solveNormalEquations(problem, initial, maxIterations);

  // The covariance (J^T W J)^-1 scaled by chi^2 / (N - p) gives the errors:
  // the weights' scale drops out, only their ratios count.
  const double variance = solution.chiSquared / static_cast<double>(count - parameters);
  const auto error = [&](std::size_t at) { return std::sqrt(variance * solution.covariance[at * parameters + at]); };

  FitResult result;
  result.converged = solution.converged;
  result.model.epoch = start.epoch;
  result.model.zeroPoint = solution.parameters[0];
  result.zeroPointError = error(0);
  for (std::size_t set = 1; set < setCount; ++set) {
    result.model.laterZeroPoints.push_back(solution.parameters[set]);
    result.laterZeroPointErrors.push_back(error(set));
  }
  for (std::size_t i = 0; i < start.terms.size(); ++i) {
    const std::size_t at = termStart(i, setCount);
    result.model.terms.push_back(normalised(parameterTerm(solution.parameters, i, setCount)));
    result.termErrors.push_back({error(at), error(at + 1), error(at + 2)});
  }
  // The solver's residuals are sqrt(w) (model - observation): turned back,
  // exactly so without weights.
  result.residuals.resize(count);
  for (std::size_t j = 0; j < count; ++j) {
    result.residuals[j] = -solution.residuals[j] / (rootWeights.empty() ? 1.0 : rootWeights[j]);
  }
  return result;
}

}  // namespace

double SinusoidModel::at(double time) const { return at(time, 0); }

double SinusoidModel::at(double time, std::size_t set) const {
  double value = zeroPointOf(set);
  for (const Sinusoid& term : terms) value += term.amplitude * std::sin(termAngle(term.frequency, term.phase, time - epoch));
  return value;
}

FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, const SinusoidModel& start,
                       std::size_t maxIterations) {
  return fitSinusoids(times, values, {}, start, maxIterations);
}

FitResult fitSinusoids(std::span<const double> times, std::span<const double> values, std::span<const double> weights,
                       const SinusoidModel& start, std::size_t maxIterations, unsigned threads,
                       std::span<const std::size_t> sets) {
  if (!weights.empty() && weights.size() != times.size()) {
    throw std::invalid_argument("the weights are not one per observation");
  }
  if (!sets.empty() && sets.size() != times.size()) throw std::invalid_argument("the sets are not one per observation");
  if (std::any_of(sets.begin(), sets.end(), [&](std::size_t set) { return set >= start.setCount(); })) {
    throw std::invalid_argument("an observation's set has no zero point in the model");
  }
  std::vector<double> rootWeights;
  for (double weight : weights) rootWeights.push_back(std::sqrt(weight));
  const unsigned asked = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
  const unsigned teamSize = static_cast<unsigned>(std::min<std::size_t>(asked, fitChunks(times.size())));
  if (teamSize <= 1) return fitOn(times, values, rootWeights, sets, start, maxIterations, nullptr);
  // One team for the whole fit: its passes are too short to start threads for each.
  FitResult result;
  runWithTeam(teamSize, [&](WorkerTeam& team) {
    result = fitOn(times, values, rootWeights, sets, start, maxIterations, &team);
  });
  return result;
}

}  // namespace dft::science
