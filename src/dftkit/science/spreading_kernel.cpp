#include "dftkit/science/spreading_kernel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "dftkit/science/gsl_handles.h"

namespace dft::science {
namespace {

// beta over width for a grid twice as fine as the frequencies (the cited paper).
constexpr double BETA_PER_POINT = 2.30;
constexpr int NARROWEST = 3;
// The cited paper's width, one point per digit and one more, errs by about
// the accuracy times the sums' rms; one point more keeps the error below the
// accuracy times the largest sum even for a few observations of pure noise,
// whose largest sum is only a few times their rms.
constexpr int POINTS_PAST_DIGITS = 2;
// Beyond 16 points rounding, not the kernel, sets the error: about 3e-14.
constexpr double MOST_ACCURATE = 1e-13;
// The polynomials' degree past the width: enough for a hundredth of the
// accuracy on every width (the kernel's tests hold them to it).
constexpr int DEGREE_PAST_WIDTH = 5;

// Gauss-Legendre nodes for the integral over [0, 1] (the kernel is even, so
// half the interval does), taken in u with z = sin(u): the semicircle's root
// at z = 1 becomes cos(u), and the integrand exp(beta (cos u - 1)) cos(theta
// width sin(u) / 2) cos(u) is smooth, so 32 nodes reach rounding level for
// the at most two turns of the cosine. 32 is one of GSL's tabulated orders
// (for other orders it computes the nodes, not always to full precision).
constexpr std::size_t QUADRATURE_NODES = 32;

struct Quadrature {
  std::vector<double> nodes, weights;
};

Quadrature halfIntervalNodes() {
  Quadrature quadrature;
  for (const gsl::QuadratureNode& point : gsl::gaussLegendre(QUADRATURE_NODES, 0, M_PI / 2)) {
    quadrature.nodes.push_back(std::sin(point.node));
    quadrature.weights.push_back(point.weight * std::cos(point.node));
  }
  return quadrature;
}

}  // namespace

SpreadingKernel SpreadingKernel::forAccuracy(double accuracy) {
  if (!(accuracy >= MOST_ACCURATE && accuracy < 1)) {
    throw std::invalid_argument("the accuracy must lie in [1e-13, 1)");
  }
  const int digits = static_cast<int>(std::ceil(std::log10(1 / accuracy)));
  const int width = std::clamp(digits + POINTS_PAST_DIGITS, NARROWEST, WIDEST);
  return SpreadingKernel(width, BETA_PER_POINT * width);
}

// Each point's weight as a function of the fraction s of a grid step, on
// [-1, 1]: interpolated at the Chebyshev points of the first kind (near the
// best polynomial of its degree), then turned into powers of s for Horner's
// rule. T_k's coefficients are integers below 2^20, exact in a double.
SpreadingKernel::SpreadingKernel(int width, double beta)
    : width_(width), beta_(beta), degree_(width + DEGREE_PAST_WIDTH),
      polynomials_(static_cast<std::size_t>((degree_ + 1) * WIDEST), 0.0) {
  const int nodes = degree_ + 1;
  const std::size_t terms = static_cast<std::size_t>(nodes);
  // chebyshev[k][m]: the coefficient of s^m in T_k(s).
  std::vector<std::vector<double>> chebyshev(terms, std::vector<double>(terms, 0.0));
  chebyshev[0][0] = 1;
  if (terms > 1) chebyshev[1][1] = 1;
  for (std::size_t k = 2; k < terms; ++k) {
    for (std::size_t m = 0; m < terms; ++m) {
      chebyshev[k][m] = (m > 0 ? 2 * chebyshev[k - 1][m - 1] : 0) - chebyshev[k - 2][m];
    }
  }
  for (int i = 0; i < width_; ++i) {
    for (int k = 0; k <= degree_; ++k) {
      double sum = 0;
      for (int q = 0; q < nodes; ++q) {
        const double angle = M_PI * (q + 0.5) / nodes;
        const double start = (std::cos(angle) + 1) / 2 - width_ / 2.0;
        sum += at(2 * (start + i) / width_) * std::cos(k * angle);
      }
      const double coefficient = (k == 0 ? 1.0 : 2.0) * sum / nodes;
      for (std::size_t m = 0; m < terms; ++m) {
        polynomials_[m * WIDEST + static_cast<std::size_t>(i)] += coefficient * chebyshev[static_cast<std::size_t>(k)][m];
      }
    }
  }
  const Quadrature quadrature = halfIntervalNodes();
  quadratureNodes_ = quadrature.nodes;
  for (std::size_t q = 0; q < quadrature.nodes.size(); ++q) {
    quadratureWeights_.push_back(width_ * quadrature.weights[q] * at(quadrature.nodes[q]));
  }
}

double SpreadingKernel::at(double z) const {
  if (!(std::abs(z) <= 1)) return 0;
  return std::exp(beta_ * (std::sqrt(1 - z * z) - 1));
}

void SpreadingKernel::fourierTransform(double angleStep, std::size_t first, std::span<double> out) const {
  // psi^(theta) = width * integral over [0, 1] of phi(z) cos(theta width z / 2) dz.
  const std::size_t nodes = quadratureNodes_.size();
  // For each node, cos(i a) and sin(i a) turn from one i to the next by a
  // complex product: one cosine and sine per node and call.
  std::vector<double> cosine(nodes), sine(nodes), turnCos(nodes), turnSin(nodes);
  for (std::size_t q = 0; q < nodes; ++q) {
    const double angle = angleStep * width_ / 2 * quadratureNodes_[q];
    cosine[q] = std::cos(static_cast<double>(first) * angle);
    sine[q] = std::sin(static_cast<double>(first) * angle);
    turnCos[q] = std::cos(angle);
    turnSin[q] = std::sin(angle);
  }
  for (double& value : out) {
    double sum = 0;
    for (std::size_t q = 0; q < nodes; ++q) {
      sum += quadratureWeights_[q] * cosine[q];
      const double turned = cosine[q] * turnCos[q] - sine[q] * turnSin[q];
      sine[q] = sine[q] * turnCos[q] + cosine[q] * turnSin[q];
      cosine[q] = turned;
    }
    value = sum;
  }
}

}  // namespace dft::science
