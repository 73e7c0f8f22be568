/*
 * Finds spectrum peaks in one pass: PeakScan feeds each record to two LocalMaximumTracker objects,
 * one on power and one on window, which report a maximum once a differing value or finish() closes
 * its run. Power maxima go into a heap bounded by `top`, and strong window maxima leave their
 * frequency in a list. strongestPeaks and strongWindowFrequencies run that scan over records
 * already in memory. markAliases is a separate later step that takes both results.
 */
#include "dftkit/science/spectrum_peaks.h"

#include <algorithm>
#include <cmath>

namespace dft::science {
namespace {

// The frequencies come from seven-digit texts: a distance that misses one step
// by less than this fraction of a step still counts as within it.
constexpr double STEP_SLACK = 1e-3;

// The whole spectrum through one scan.
PeakSummary scanPeaks(std::span<const SpectrumLine> lines, std::size_t top) {
  PeakScan scan(top);
  for (const SpectrumLine& line : lines) scan.add(line);
  return scan.finish();
}

}  // namespace

std::vector<std::size_t> localMaxima(std::span<const SpectrumLine> lines, SpectrumField field) {
  std::vector<std::size_t> maxima;
  LocalMaximumTracker tracker(field, [&](std::size_t index, const SpectrumLine&) { maxima.push_back(index); });
  for (std::size_t index = 0; index < lines.size(); ++index) tracker.add(index, lines[index]);
  tracker.finish();
  return maxima;
}

double gridStep(std::span<const SpectrumLine> lines) {
  return lines.empty() ? 0 : gridStepOf(lines.front().frequency, lines.back().frequency, lines.size());
}

std::vector<double> strongWindowFrequencies(std::span<const SpectrumLine> lines) {
  return scanPeaks(lines, 0).strongWindow;
}

std::vector<Peak> strongestPeaks(std::span<const SpectrumLine> lines, std::size_t count) {
  return scanPeaks(lines, count).peaks;
}

void markAliases(std::vector<Peak>& peaks, std::span<const double> windowFrequencies, double step) {
  const double reach = std::abs(step) * (1 + STEP_SLACK);
  for (std::size_t weaker = 1; weaker < peaks.size(); ++weaker) {
    // The break below leaves only the window loop; the aliasOf test here then ends the search, so
    // the first match, the strongest partner, stays.
    for (std::size_t stronger = 0; stronger < weaker && !peaks[weaker].aliasOf; ++stronger) {
      // The distance to the stronger peak, and to its mirror image at the
      // negative frequency, where a real series has the same power.
      const double weakFrequency = peaks[weaker].line.frequency, strongFrequency = peaks[stronger].line.frequency;
      const double distance = std::abs(weakFrequency - strongFrequency);
      const double mirrorDistance = std::abs(weakFrequency + strongFrequency);
      for (double window : windowFrequencies) {
        if (std::abs(distance - std::abs(window)) <= reach || std::abs(mirrorDistance - std::abs(window)) <= reach) {
          peaks[weaker].aliasOf = stronger;
          peaks[weaker].windowFrequency = window;
          break;
        }
      }
    }
  }
}


void LocalMaximumTracker::add(std::size_t index, const SpectrumLine& line) {
  const float value = line.*field_;
  if (inRun_ && value == runLine_.*field_) return;  // the run goes on
  // The old run is judged before runLine_ is overwritten, since closeRun reads its value from
  // there.
  if (inRun_) closeRun(value < runLine_.*field_);
  inRun_ = true;
  runIndex_ = index;
  runLine_ = line;
}

void LocalMaximumTracker::finish() {
  if (inRun_) closeRun(true);
  inRun_ = false;
}

// A run is a maximum when nothing on either side reaches it.
void LocalMaximumTracker::closeRun(bool higherThanAfter) {
  const float value = runLine_.*field_;
  // For 1, 3, 3, 2 the run of 3 has 1 before it and 2 after, so it is reported at index 1; the 2
  // then fails here because before_ is 3.
  const bool higherThanBefore = !hasBefore_ || before_ < value;
  if (higherThanBefore && higherThanAfter) found_(runIndex_, runLine_);
  hasBefore_ = true;
  before_ = value;
}

PeakScan::PeakScan(std::size_t top)
    : top_(top),
      power_(&SpectrumLine::power,
             [this](std::size_t index, const SpectrumLine& line) {
               ++maxima_;
               // Maxima are still counted, but with no room the heap stays empty and top() below
               // must not be reached.
               if (top_ == 0) return;
               const Peak peak{index, line, std::nullopt, 0};
               if (kept_.size() < top_) {
                 kept_.push(peak);
               } else if (Stronger{}(peak, kept_.top())) {
                 kept_.pop();
                 kept_.push(peak);
               }
             }),
      window_(&SpectrumLine::window, [this](std::size_t, const SpectrumLine& line) {
        if (line.window >= STRONG_WINDOW) strongWindow_.push_back(line.frequency);
      }) {}

void PeakScan::add(const SpectrumLine& line) {
  if (records_ == 0) first_ = line.frequency;
  last_ = line.frequency;
  power_.add(records_, line);
  window_.add(records_, line);
  ++records_;
}

PeakSummary PeakScan::finish() {
  // Both trackers must close their last run before maxima_, kept_ and strongWindow_ are read. The
  // summary then empties the heap and moves the list out, so a scan is finished once.
  power_.finish();
  window_.finish();
  PeakSummary summary{records_, gridStepOf(first_, last_, records_), maxima_, {}, std::move(strongWindow_)};
  // The heap gives up its weakest peak first, hence the reversal.
  for (; !kept_.empty(); kept_.pop()) summary.peaks.push_back(kept_.top());
  std::reverse(summary.peaks.begin(), summary.peaks.end());
  return summary;
}

double gridStepOf(float first, float last, std::size_t count) {
  if (count < 2) return 0;
  // Six records from 0 to 0.01 have five gaps, so the step is 0.002.
  return (static_cast<double>(last) - first) / static_cast<double>(count - 1);
}

}  // namespace dft::science
