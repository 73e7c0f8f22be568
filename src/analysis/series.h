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

/// The variables the analysis reads the files into. They live for the whole
/// run, owned by the dialogue, and start at zero: an empty value in a record
/// keeps what the variable last held, also from an earlier pass or analysis.
struct RunMemory {
  Sample scanSample;        ///< the scan's observation
  float firstTime = 0;      ///< time of the scan's first observation
  float lastTime = 0;       ///< time of the scan's last observation; kept when a scan reads none
  Sample sweepSample;       ///< the sweep's observation
  Sample foldSample;        ///< the folding's observation
  SpectrumLine peakRecord;  ///< the spectrum record the peak search read last
};

/// The rounded period and its error, in days.
struct PeriodEstimate {
  float bestPeriod = 0;
  float periodError = 0;
};

}  // namespace dft
