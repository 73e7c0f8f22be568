// The quantities that pass between the analysis steps.
#pragma once

namespace dft {

/// One observation of the data file: time in days and measured value.
struct Sample {
  float time = 0;
  float value = 0;
};

/// The scan's result: mean value and the range of trial frequencies (cycles per day).
struct SeriesSummary {
  float meanValue = 0;
  float lowestFrequency = 0;
  float highestFrequency = 0;
};

/// One record of the spectrum file.
struct SpectrumLine {
  float frequency = 0;
  float period = 0;
  float power = 0;
  float window = 0;
};

/// The rounded period and its error, in days.
struct PeriodEstimate {
  float bestPeriod = 0;
  float periodError = 0;
};

}  // namespace dft
