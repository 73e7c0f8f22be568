// The dialogue's analysis of a series held in memory: the spectrum records as
// the spectrum file would hold them, and the period and its error, for a
// caller that takes the observations from elsewhere (dftkit batch, Python).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/extended_arith.h"
#include "analysis/series.h"

namespace dft {

/// What the dialogue would give for a data file holding exactly `samples`
/// and N = their number: the records it writes, each value as read back from
/// its text, and the period and error it reports; or, when its run would end
/// with a fault, the records written before it and that fault.
struct SampleSweep {
  std::vector<SpectrumLine> lines;
  float frequencyStep = 0;
  std::optional<PeriodEstimate> estimate;  ///< none when `fault` ended the analysis
  std::optional<HeldFault> fault;          ///< the fault the dialogue's run would end with
};

/// Runs the scan, the sweep over `frequencyCount` trial frequencies, the peak
/// search and the error estimate with the dialogue's arithmetic, on `workers`
/// threads besides the caller (0: on the calling thread alone). Nothing ends
/// the process: a fault comes back in the result. Throws std::invalid_argument
/// for no samples, more than 2^31 - 1, or fewer than one frequency. The
/// sample data set's 200 observations with 500 frequencies give 11.210 and 0.250.
SampleSweep sweepSamples(std::span<const Sample> samples, std::int32_t frequencyCount, int workers);

/// A record's values as the spectrum file holds them: each written as its
/// free-form text and read back, so 0.0892 reads back as 8.920000E-02.
SpectrumLine asWrittenAndRead(const SpectrumLine& line);

}  // namespace dft
