#include "dftkit/science/data_series.h"

#include "dftkit/science/moments.h"

namespace dft::science {

double DataSeries::span() const { return timeExtent(times).length(); }

}  // namespace dft::science
