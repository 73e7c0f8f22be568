#include "dftkit/io/joined_series.h"

#include "dftkit/io/input_error.h"
#include "dftkit/io/observation_columns.h"

namespace dft::kit {
namespace {

// The label of each observation of one file: the file, and its own set when it has sets.
void appendLabels(const SeriesInput& part, std::vector<std::string>& labels) {
  const science::DataSeries& series = part.series;
  for (std::size_t j = 0; j < series.times.size(); ++j) {
    labels.push_back(series.sets.empty() ? part.report.name
                                         : part.report.name + ":" + series.setNames[series.sets[j]]);
  }
}

// The whole's report: the first file's layout and columns, every file's name and counts.
SeriesReport joinedReport(const std::vector<SeriesInput>& parts) {
  SeriesReport report = parts.front().report;
  report.used = 0;
  report.dropped = 0;
  report.name.clear();
  for (const SeriesInput& part : parts) {
    report.name += (report.name.empty() ? "" : " + ") + part.report.name;
    report.used += part.report.used;
    report.dropped += part.report.dropped;
  }
  return report;
}

}  // namespace

SeriesInput readJoinedSeries(const std::vector<std::string>& paths, const SeriesRequest& request,
                             std::ostream& warnings) {
  if (paths.size() == 1) return readSeries(paths.front(), request, warnings);
  // Each file as it is; the gaps and units are the whole's, once it is joined.
  SeriesRequest partRequest = request;
  partRequest.setGap.reset();
  partRequest.normalize.reset();
  std::vector<SeriesInput> parts;
  for (const std::string& path : paths) parts.push_back(readSeries(path, partRequest, warnings));

  ObservationColumns columns;
  for (const SeriesInput& part : parts) {
    if (part.series.errors.empty() != parts.front().series.errors.empty()) {
      const SeriesInput& without = part.series.errors.empty() ? part : parts.front();
      const SeriesInput& with = part.series.errors.empty() ? parts.front() : part;
      throw InputError(without.report.name + " has no errors, " + with.report.name +
                       " has; give --no-weights or errors in every file");
    }
    const science::DataSeries& series = part.series;
    columns.times.insert(columns.times.end(), series.storedTimes.begin(), series.storedTimes.end());
    columns.values.insert(columns.values.end(), series.values.begin(), series.values.end());
    columns.errors.insert(columns.errors.end(), series.errors.begin(), series.errors.end());
    appendLabels(part, columns.setLabels);
  }
  SeriesInput joined{{}, joinedReport(parts)};
  joined.series = seriesFromColumns(std::move(columns), joined.report.name, std::nullopt, request.epoch);
  joined.series.recordEnd = parts.front().series.recordEnd;
  settleSets(joined.series, request, joined.report.name);
  joined.report.epoch = joined.series.epoch;
  return joined;
}

}  // namespace dft::kit
