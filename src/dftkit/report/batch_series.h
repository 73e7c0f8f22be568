// The work of a batch on one series, as a pure function of its data and the
// settings: read it, analyse it, and give its rows, a failure included as a
// row. dftkit batch and the Python module's distributed map both run it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dftkit/io/series_input.h"
#include "dftkit/report/batch_table.h"
#include "dftkit/report/prewhiten_settings.h"

namespace dft::kit {

/// What a batch does to each series.
struct BatchSettings {
  BatchMode mode = BatchMode::Prewhiten;
  SeriesRequest request;         ///< the columns, the first N observations (none: all), the epoch
  PrewhitenRequest prewhiten;    ///< for BatchMode::Prewhiten
  std::int32_t frequencies = 0;  ///< for BatchMode::Sweep: the dialogue's trial frequencies
};

/// The rows of the series at `path`, read by the companion's input layer and
/// analysed on the calling thread alone. Never throws for the series' sake:
/// an unreadable file, a series too short, a grid too large or a fault of
/// the dialogue's arithmetic gives its failed summary row with the message.
/// The input layer's reader is not reentrant: callers on several threads
/// hold one lock around this call's reading (readBatchSeries) themselves.
std::vector<BatchRow> batchRowsForFile(std::string_view id, const std::string& path, const BatchSettings& settings);

/// Reads the series for a batch; throws what readSeries throws.
science::DataSeries readBatchSeries(const std::string& path, const BatchSettings& settings);

/// What a memory shortage during a series' analysis gives: the series' failed
/// row ("not enough memory for this series"), or std::bad_alloc thrown on, for
/// a caller that can run the series again with more memory to spare.
enum class ShortageRule { FailTheSeries, Throw };

/// The rows of a series already read, analysed on the calling thread alone;
/// never throws for the series' sake (a shortage aside, under ShortageRule::Throw).
std::vector<BatchRow> batchRowsForSeries(std::string_view id, const science::DataSeries& series,
                                         const BatchSettings& settings,
                                         ShortageRule shortage = ShortageRule::FailTheSeries);

/// The summary row of a series that could not be read.
BatchRow unreadRow(const BatchSettings& settings, std::string_view id, std::string_view message);

}  // namespace dft::kit
