/*
 * Cuts a long curve down to index and value pairs, by the extremes of equal runs or at an even
 * stride; both ways append in rising index order.
 */
#include "dftkit/report/sent_curve.h"

#include <algorithm>

namespace dft::kit {
namespace {

void send(SentCurve& curve, std::span<const double> values, std::size_t index) {
  curve.indices.push_back(static_cast<std::uint32_t>(index));
  curve.values.push_back(values[index]);
}

}  // namespace

SentCurve thinnedCurve(std::span<const double> values, std::size_t most) {
  SentCurve curve;
  if (values.size() <= most) {
    curve.values.assign(values.begin(), values.end());
    return curve;
  }
  // At least one run, so the division below is never by zero; most = 1 may therefore send 2
  // points.
  const std::size_t runs = std::max<std::size_t>(1, most / 2);
  const std::size_t length = (values.size() + runs - 1) / runs;
  for (std::size_t start = 0; start < values.size(); start += length) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), start + length));
    const auto [low, high] = std::minmax_element(first, last);
    const std::size_t lowAt = static_cast<std::size_t>(low - values.begin());
    const std::size_t highAt = static_cast<std::size_t>(high - values.begin());
    send(curve, values, std::min(lowAt, highAt));
    // minmax_element gives the first lowest and the last highest value, so a flat run sends both
    // its ends and only a run of one value sends a single point.
    if (lowAt != highAt) send(curve, values, std::max(lowAt, highAt));
  }
  return curve;
}

SentCurve sampledCurve(std::span<const double> values, std::size_t stride) {
  SentCurve curve;
  stride = std::max<std::size_t>(1, stride);
  for (std::size_t index = 0; index < values.size(); index += stride) send(curve, values, index);
  if (!values.empty() && curve.indices.back() + 1 != values.size()) send(curve, values, values.size() - 1);
  return curve;
}

}  // namespace dft::kit
