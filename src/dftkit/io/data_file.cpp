/*
 * Turns the dialogue's free-form text into a series for the analysis. readDataSeries loads the
 * file, dataSeriesFromText notes its record end and builds the series, and dialogueColumns does
 * the reading in between.
 */
#include "dftkit/io/data_file.h"

#include "dftkit/io/real_records.h"

namespace dft::kit {

ObservationColumns dialogueColumns(std::string text, std::string_view name, std::optional<std::size_t> observations,
                                   std::ostream& warnings) {
  // Asks for two reals a record, which is why record[0] and record[1] can be read unchecked below.
  const DoubleRecords records = readDoubleRecords(std::move(text), name, 2, observations);
  ObservationColumns columns;
  for (const std::vector<double>& record : records.values) {
    columns.times.push_back(record[0]);
    columns.values.push_back(record[1]);
  }
  warnIfUnended(records, name, warnings);
  return columns;
}

science::DataSeries dataSeriesFromText(std::string text, std::string_view name, std::optional<std::size_t> observations,
                                       std::ostream& warnings) {
  // Must come before the text is moved into dialogueColumns.
  const std::string recordEnd = recordEndOf(text);
  science::DataSeries series =
      seriesFromColumns(dialogueColumns(std::move(text), name, observations, warnings), name, observations, std::nullopt);
  series.recordEnd = recordEnd;
  return series;
}

science::DataSeries readDataSeries(const std::string& path, std::optional<std::size_t> observations, std::ostream& warnings) {
  return dataSeriesFromText(fileText(path), path, observations, warnings);
}

// A single CR anywhere decides for CR LF, even where other lines end in LF alone.
std::string recordEndOf(std::string_view text) { return text.find('\r') == std::string_view::npos ? "\n" : "\r\n"; }

}  // namespace dft::kit
