// Several files read as one series, each file a set with its own zero point
// (two sectors of a space telescope, the nights of three observatories).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dftkit/io/series_input.h"

namespace dft::kit {

/// Reads every file of `paths` by `request` and joins them: times on the
/// files' own scale, the epoch as the request asks of the whole, each file
/// a set named by the file ("a.csv"), or with a set column by file and
/// value ("a.csv:north"); then the gaps and the units of the request
/// (settleSets) on the whole. One path is readSeries. Throws InputError as
/// readSeries does, or when some files give errors and others none ("b.csv
/// has no errors, a.csv has; give --no-weights or errors in every file").
SeriesInput readJoinedSeries(const std::vector<std::string>& paths, const SeriesRequest& request,
                             std::ostream& warnings);

}  // namespace dft::kit
