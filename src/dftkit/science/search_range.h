// How high a search may go: the highest frequency the time differences of a
// series can carry, and a sentence saying how that limit was found.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace dft::science {

/// Where the top of the searched range comes from.
enum class RangeBasis {
  Asked,     ///< --fmax
  Cadence,   ///< a regular cadence c (runs of it, or one series): its Nyquist frequency 1 / (2 c)
  Spacings,  ///< irregular sampling: 1 / (2 s), s a low quantile of the spacings
  MeanRate,  ///< half the mean sampling rate N / (2 T), where the spacings allow no more
};

/// A consecutive spacing within this share of the median one is at the cadence.
inline constexpr double CADENCE_TOLERANCE = 0.01;
/// At least this share of the spacings at one cadence make the sampling regular.
inline constexpr double CADENCE_SHARE = 0.5;
/// The quantile of the consecutive spacings of an irregular sampling that
/// stands for its shortest common spacing: low enough to reach far beyond
/// N / (2 T), high enough that a few near-coincident points do not set it.
inline constexpr double SPACING_QUANTILE = 0.1;
/// The most frequencies a range chosen by default may hold: beyond it the
/// range is cut, and the report says so.
inline constexpr std::size_t DEFAULT_MOST_FREQUENCIES = 2'000'000;

/// The top of the range and how it was found.
struct SearchRange {
  double fmax = 0;                ///< c/d, the last frequency searched, on the grid
  RangeBasis basis = RangeBasis::Asked;
  double spacing = 0;             ///< days: the cadence or the quantile of the spacings (0 for Asked, MeanRate)
  std::optional<double> nyquist;  ///< c/d: 1 / (2 c) of a regular cadence, where mirror images stand
  bool capped = false;            ///< cut to DEFAULT_MOST_FREQUENCIES
  double uncapped = 0;            ///< c/d: the top the sampling allows, before any cut
};

/// The highest frequency the sampling of `times` (any order, at least two
/// distinct) carries: at a regular cadence c (most consecutive spacings
/// within 1% of the median one) its Nyquist frequency 1 / (2 c); otherwise
/// 1 / (2 s) for the 10% quantile s of the non-zero spacings, never below
/// N / (2 T). Times 0, 0.5, ..., 99.5 give 1 c/d from the 0.5 d cadence.
SearchRange samplingRange(std::span<const double> times);

/// samplingRange with the grid counted from `fmin` in steps of `step`: fmax
/// put on the grid's last step at or below it, and cut so that the grid holds
/// at most `most` frequencies (capped is then set).
SearchRange defaultSearchRange(std::span<const double> times, double fmin, double step,
                               std::size_t most = DEFAULT_MOST_FREQUENCIES);

/// How the range was chosen, in a phrase for the report: "0 to 24 c/d, from
/// the 30-min cadence"; "0 to 9.52 c/d, from the 10% quantile of the
/// spacings (0.0525 d)"; "0 to 3 c/d, as asked (--fmax)"; a cut range adds
/// "; cut to 2000000 frequencies (the sampling allows 50 c/d): give --fmax to search further".
std::string rangeText(double fmin, const SearchRange& range);

/// A duration in the unit that reads best: 0.0208333 d -> "30-min", 2 d -> "2-d", 0.5 s -> "0.5-s".
std::string cadenceText(double days);

}  // namespace dft::science
