// The strongest local maxima of a spectrum, and which of them may be aliases
// of a stronger one through a repetition of the sampling pattern; found one
// record at a time, so that a table of them needs the memory of the table,
// not of the file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <queue>
#include <span>
#include <vector>

#include "analysis/series.h"

namespace dft::science {

/// A local maximum of the spectral window at least this high is a strong
/// one: the sampling repeats at that frequency, and a peak shifted by it
/// shows up beside the true one.
inline constexpr float STRONG_WINDOW = 0.2f;

/// Which column of the spectrum a search looks at.
using SpectrumField = float SpectrumLine::*;

/// The first index of every local maximum of `field`: a record, or a run of
/// equal records, higher than its neighbours; an end of the spectrum needs
/// only its one neighbour to be lower. Powers {1, 3, 3, 2, 5} give {1, 4};
/// all-equal values give {0}, like the dialogue's first-of-equals rule.
std::vector<std::size_t> localMaxima(std::span<const SpectrumLine> lines, SpectrumField field);

/// The frequency step of an evenly spaced spectrum, (last - first) / (count - 1)
/// from the frequencies as read; 0 for fewer than two records.
double gridStep(std::span<const SpectrumLine> lines);

/// Frequencies of the strong maxima of the spectral window, lowest index first.
std::vector<double> strongWindowFrequencies(std::span<const SpectrumLine> lines);

/// One peak of the table, strongest first.
struct Peak {
  std::size_t index = 0;  ///< its record, counted from 0
  SpectrumLine line;
  /// Position in the list of the stronger peak this one may be an alias of.
  std::optional<std::size_t> aliasOf;
  double windowFrequency = 0;  ///< the window maximum that links the two
};

/// The `count` strongest local maxima of the power, strongest first; equal
/// powers keep file order, so the first peak is the dialogue's choice.
std::vector<Peak> strongestPeaks(std::span<const SpectrumLine> lines, std::size_t count);

/// Marks each peak whose frequency distance to a stronger one (earlier in the
/// list), or to that one's mirror image at minus its frequency, lies within one
/// `step` of a strong window maximum; the strongest such partner is kept. With
/// a window maximum at 1.00 and step 0.002, a peak at 1.10 is an alias of a
/// stronger one at 0.10, and so is a peak at 0.90 (0.90 + 0.10 = 1.00).
void markAliases(std::vector<Peak>& peaks, std::span<const double> windowFrequencies, double step);


/// Finds the local maxima of one column as the records come: a record, or a
/// run of equal records, higher than its neighbours; an end of the spectrum
/// needs only its one neighbour to be lower. Each maximum is handed to
/// `found` with the index and the record of its run's first record.
class LocalMaximumTracker {
 public:
  using Found = std::function<void(std::size_t index, const SpectrumLine& line)>;
  LocalMaximumTracker(SpectrumField field, Found found) : field_(field), found_(std::move(found)) {}

  void add(std::size_t index, const SpectrumLine& line);
  /// After the last record: a run that reaches the end may be a maximum.
  void finish();

 private:
  void closeRun(bool higherThanAfter);

  SpectrumField field_;
  Found found_;
  bool inRun_ = false, hasBefore_ = false;
  float before_ = 0;  // the value just before the current run
  std::size_t runIndex_ = 0;
  SpectrumLine runLine_{};
};

/// What the peak table says of a whole spectrum.
struct PeakSummary {
  std::size_t records = 0;
  double step = 0;         ///< (last frequency - first) / (records - 1); 0 below two records
  std::size_t maxima = 0;  ///< local maxima of the power
  std::vector<Peak> peaks;             ///< the strongest, strongest first, aliases not yet marked
  std::vector<double> strongWindow;    ///< frequencies of the strong window maxima, lowest index first
};

/// Takes the records in file order and keeps the `top` strongest local maxima
/// of the power (equal powers in file order, as strongestPeaks), the count of
/// all, the strong window maxima and the first and last frequency.
class PeakScan {
 public:
  explicit PeakScan(std::size_t top);
  void add(const SpectrumLine& line);
  /// The summary after the last record.
  PeakSummary finish();

 private:
  // Whether a is the stronger of two peaks: the weakest kept is dropped first.
  struct Stronger {
    bool operator()(const Peak& a, const Peak& b) const {
      return a.line.power > b.line.power || (a.line.power == b.line.power && a.index < b.index);
    }
  };

  std::size_t top_;
  std::size_t records_ = 0;
  float first_ = 0, last_ = 0;
  std::size_t maxima_ = 0;
  std::priority_queue<Peak, std::vector<Peak>, Stronger> kept_;  // the weakest on top
  std::vector<double> strongWindow_;
  LocalMaximumTracker power_, window_;
};

/// The frequency step of an evenly spaced spectrum from its first and last
/// frequency as read: (last - first) / (count - 1), 0 for fewer than two records.
double gridStepOf(float first, float last, std::size_t count);

}  // namespace dft::science
