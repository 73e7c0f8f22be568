#include "dftkit/report/batch_series.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <sstream>

#include "dftkit/report/term_warnings.h"
#include "dftkit/science/epoch_shift.h"

namespace dft::kit {
namespace {

// One series on one thread: a batch takes its speed from the series side by side.
constexpr unsigned SERIES_THREADS = 1;
constexpr int SWEEP_WORKERS = 0;

std::vector<BatchRow> prewhitenSeries(std::string_view id, const science::DataSeries& series,
                                      const BatchSettings& settings) {
  const science::PrewhitenSettings loop = prewhitenSettings(settings.prewhiten, series);
  science::Prewhitening result = science::prewhiten(series, loop, SERIES_THREADS);
  // An epoch asked for is the series' own origin: the phases count from it.
  if (settings.request.epoch) result = science::countedFrom(std::move(result), 0);
  return prewhitenRows(id, series, result, loop);
}

// The dialogue's analysis of the series as it would read it from a file:
// each time and value as the 32-bit float its reader stores. An epoch asked
// for is subtracted first, in double precision, so that the floats hold the
// times to a fraction of the periods searched; without one the times are the
// file's own, and the summary warns when their floats cannot resolve the
// highest frequency the dialogue searches, N / (2 T).
std::vector<BatchRow> sweepSeries(std::string_view id, const science::DataSeries& series, const BatchSettings& settings) {
  const std::vector<double>& times = settings.request.epoch ? series.times : series.storedTimes;
  std::vector<Sample> samples(times.size());
  double largest = 0;
  for (std::size_t j = 0; j < samples.size(); ++j) {
    samples[j] = {static_cast<float>(times[j]), static_cast<float>(series.values[j])};
    largest = std::max(largest, std::abs(times[j]));
  }
  const double span = series.span();
  const std::optional<TermWarning> warning =
      span > 0 ? floatTimesWarning(largest, static_cast<double>(times.size()) / (2 * span)) : std::nullopt;
  const std::string note = warning ? std::string(warningName(warning->kind)) + ": " + warning->message : "";
  return {sweepRow(id, series, settings.frequencies, sweepSamples(samples, settings.frequencies, SWEEP_WORKERS), note)};
}

}  // namespace

science::DataSeries readBatchSeries(const std::string& path, const BatchSettings& settings) {
  // A warning (an unended last record) changes nothing the table holds.
  std::ostringstream warnings;
  return readSeries(path, settings.request, warnings).series;
}

std::vector<BatchRow> batchRowsForSeries(std::string_view id, const science::DataSeries& series,
                                         const BatchSettings& settings, ShortageRule shortage) {
  try {
    return settings.mode == BatchMode::Sweep ? sweepSeries(id, series, settings) : prewhitenSeries(id, series, settings);
  } catch (const std::bad_alloc&) {
    if (shortage == ShortageRule::Throw) throw;
    return {failedRow(settings.mode, id, "not enough memory for this series", &series)};
  } catch (const std::exception& error) {
    return {failedRow(settings.mode, id, error.what(), &series)};
  }
}

BatchRow unreadRow(const BatchSettings& settings, std::string_view id, std::string_view message) {
  return failedRow(settings.mode, id, message, nullptr);
}

std::vector<BatchRow> batchRowsForFile(std::string_view id, const std::string& path, const BatchSettings& settings) {
  science::DataSeries series;
  try {
    series = readBatchSeries(path, settings);
  } catch (const std::exception& error) {
    return {unreadRow(settings, id, error.what())};
  }
  return batchRowsForSeries(id, series, settings);
}

}  // namespace dft::kit
