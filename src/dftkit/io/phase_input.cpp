#include "dftkit/io/phase_input.h"

#include <algorithm>
#include <cmath>

#include "dftkit/io/input_bytes.h"
#include "dftkit/io/number_text.h"
#include "dftkit/io/series_input.h"

namespace dft::kit {
namespace {

bool allPhases(const std::vector<double>& column) {
  return std::all_of(column.begin(), column.end(), [](double value) { return value >= -1 && value <= 1; });
}

[[noreturn]] void refuseUnfolded(const std::string& path, const std::vector<double>& column) {
  const auto [low, high] = std::minmax_element(column.begin(), column.end());
  throw InputError(inputName(path) + ": its first column runs from " + shortNumber(*low, 7) + " to " +
                   shortNumber(*high, 7) + " days, not phases within [-1, 1]; give --period P to fold its times");
}

}  // namespace

std::vector<double> foldedPhases(const std::vector<double>& times, double period, std::optional<double> origin) {
  std::vector<double> phases;
  phases.reserve(times.size());
  const double zero = origin.value_or(times.empty() ? 0 : times.front());
  for (double time : times) {
    const double cycles = (time - zero) / period;
    phases.push_back(cycles - std::floor(cycles));
  }
  return phases;
}

PhaseInput readPhaseInput(const std::string& path, std::optional<double> period, std::ostream& warnings,
                          const SeriesRequest& request) {
  PhaseInput input;
  const bool columnsAsked = request.columns.chosen() || request.observations;
  if (!period && !columnsAsked) {
    // 1. A phase file, read as the dialogue wrote it.
    input.lines = readPhaseFile(path, warnings);
    std::vector<double> phases;
    for (const PhaseLine& line : input.lines) phases.push_back(line.phase);
    if (!allPhases(phases)) refuseUnfolded(path, phases);
    return input;
  }
  // 2. Any series, from the dialogue's records to a FITS table, its columns
  //    as asked; a phase file read so still has its phases in the first column.
  SeriesRequest columns = request;
  columns.columns.noWeights = true;  // a picture of values has no use for their errors
  const SeriesInput series = readSeries(path, columns, warnings);
  const std::vector<double>& first = series.series.storedTimes;
  // A table or FITS file holds times whatever their values: with a period it
  // is folded. Among the dialogue's records only a first column beyond
  // [-1, 1] says times; within it they are the phases of its phase file.
  const bool dialogueRecords = series.report.layout == InputLayout::DataRecords;
  if (!period && !allPhases(first)) refuseUnfolded(path, first);
  input.folded = period && (!dialogueRecords || !allPhases(first));
  input.valueUnit = series.report.valueUnit;
  // Phase 0 where prewhiten counts its phases from: the series' epoch, the
  // middle of the span or --epoch T, which is 0 on its times.
  const std::vector<double> phases = input.folded ? foldedPhases(series.series.times, *period, 0.0) : first;
  for (std::size_t j = 0; j < phases.size(); ++j) {
    // float, as the phase file holds them: a picture needs no more.
    input.lines.push_back(PhaseLine{static_cast<float>(phases[j]), static_cast<float>(series.series.values[j])});
  }
  return input;
}

}  // namespace dft::kit
