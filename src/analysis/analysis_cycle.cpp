#include "analysis/analysis_cycle.h"

#include "analysis/peak_search.h"
#include "analysis/periodogram.h"
#include "analysis/series_scan.h"

namespace dft {

PeriodEstimate analyseSeries(RunMemory& memory, std::string_view dataFileName, std::int32_t observationCount,
                             std::string_view spectrumFileName, std::int32_t frequencyCount, ProgressPlace progressPlace) {
  // Each step reads its files afresh: the peak search reads the spectrum
  // back, so the powers it compares are the ones written as text.
  const SeriesSummary summary = scanSeries(memory, dataFileName, observationCount);
  const float frequencyStep =
      sweepSpectrum(memory, dataFileName, spectrumFileName, observationCount, frequencyCount, summary, progressPlace);
  const float periodFound = findStrongestPeriod(memory, spectrumFileName, frequencyCount);
  return estimatePeriodError(periodFound, frequencyStep);
}

}  // namespace dft
