#include "dftkit/io/data_file.h"

#include "dftkit/io/real_records.h"

namespace dft::kit {

science::DataSeries dataSeriesFromText(std::string text, std::string_view name, std::optional<std::size_t> observations,
                              std::ostream& warnings) {
  science::DataSeries series;
  if (text.find('\r') == std::string::npos) series.recordEnd = "\n";
  const RealRecords records = readRealRecords(std::move(text), name, 2, observations);
  const std::size_t count = records.values.size();
  const std::string prefix(name);
  if (observations && count < *observations) {
    throw InputError(prefix + " holds " + std::to_string(count) + " observations, fewer than the " +
                     std::to_string(*observations) + " asked for");
  }
  if (count < science::FEWEST_OBSERVATIONS) {
    throw InputError(prefix + " holds " + std::to_string(count) + (count == 1 ? " observation" : " observations") +
                     "; a fit needs at least " + std::to_string(science::FEWEST_OBSERVATIONS));
  }
  for (const std::vector<float>& record : records.values) {
    series.storedTimes.push_back(record[0]);
    series.times.push_back(record[0]);
    series.values.push_back(record[1]);
  }
  if (!(series.span() > 0)) throw InputError(prefix + ": the times span 0 days; a frequency needs a span");
  warnIfUnended(records, name, warnings);
  return series;
}

science::DataSeries readDataSeries(const std::string& path, std::optional<std::size_t> observations, std::ostream& warnings) {
  return dataSeriesFromText(fileText(path), path, observations, warnings);
}

}  // namespace dft::kit
