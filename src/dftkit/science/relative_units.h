// Values made relative to each set's own level, so that sets of different
// flux (two sectors, two apertures) share one amplitude scale: parts per
// thousand or million of the level, or millimagnitudes.
#pragma once

#include <optional>
#include <string_view>

#include "dftkit/science/data_series.h"

namespace dft::science {

/// ppt: (x / m - 1) 1e3; ppm: (x / m - 1) 1e6; mmag: -2.5 log10(x / m) 1e3;
/// m each set's weighted mean.
enum class RelativeUnit { Ppt, Ppm, Mmag };

/// The unit's name as typed and shown: RelativeUnit::Mmag -> "mmag".
std::string_view relativeUnitName(RelativeUnit unit);

/// The unit named `name` ("ppt", "ppm", "mmag"), or none.
std::optional<RelativeUnit> relativeUnitNamed(std::string_view name);

/// Each set's values divided by that set's weighted mean and put in `unit`,
/// the errors scaled to match (mmag: 2.5 / ln 10 sigma / x 1e3), and
/// series.unit named. Values {99, 101} in ppt give {-10, 10}; in mmag, x / m =
/// 1.01 gives -10.80 mmag. Throws std::invalid_argument saying why: a set
/// whose mean is not above 0 ("set 'b' has a mean level of -3; relative units
/// need a positive level"), or, for mmag, a value not above 0 ("observation 5
/// has a value of 0; mmag needs every value above 0").
void normaliseSets(DataSeries& series, RelativeUnit unit);

}  // namespace dft::science
