// dftplot: pictures of the spectrum and phase files the dialogue writes, and
// the table of the strongest peaks with their possible aliases.
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "plot/axis_ticks.h"
#include "plot/command_line.h"
#include "plot/peak_table.h"
#include "plot/picture.h"
#include "plot/plot_input.h"
#include "plot/spectrum_peaks.h"

namespace dft::plot {
namespace {

// Exit statuses: a usage error is told apart from a file that would not do.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FILE_FAILURE = 1;
constexpr int EXIT_USAGE = 2;

// Drawing's caches go when a picture is done, written or not.
struct CachesReleasedAtEnd {
  ~CachesReleasedAtEnd() { releaseDrawingCaches(); }
};

// The peaks with their alias marks and period errors, as both the table and
// the spectrum picture show them.
struct PeakReport {
  std::vector<Peak> peaks;
  PeriodErrors errors;
};

PeakReport reportPeaks(const std::vector<SpectrumLine>& lines, std::size_t top) {
  PeakReport report;
  report.peaks = strongestPeaks(lines, top);
  markAliases(report.peaks, strongWindowFrequencies(lines), gridStep(lines));
  report.errors = periodErrors(report.peaks, gridStep(lines));
  return report;
}

void runSpectrum(const Options& options) {
  const std::vector<SpectrumLine> lines = readSpectrumFile(options.input);
  const PeakReport report = reportPeaks(lines, options.top);
  SpectrumPicture picture{options.input + ": power spectrum and spectral window", lines, report.peaks, {}};
  for (std::size_t rank = 0; rank < report.peaks.size(); ++rank) {
    picture.labels.push_back(periodLabel(report.peaks[rank], report.errors.estimates[rank]));
  }
  const CachesReleasedAtEnd caches;
  drawSpectrum(picture, options.output, options.format);
}

void runPhase(const Options& options) {
  const std::vector<PhaseLine> lines = readPhaseFile(options.input);
  std::string title = options.input + ": phase diagram";
  if (options.period) title = options.input + ": folded on a period of " + shortNumber(*options.period, 7) + " d";
  const CachesReleasedAtEnd caches;
  drawPhase(PhasePicture{title, lines, options.invertY}, options.output, options.format);
}

void runPeaks(const Options& options) {
  const std::vector<SpectrumLine> lines = readSpectrumFile(options.input);
  const PeakReport report = reportPeaks(lines, options.top);
  std::cout << peakTable(options.input, lines, report.peaks, report.errors) << std::flush;
}

int run(std::span<const std::string_view> arguments) {
  try {
    const Options options = parseCommandLine(arguments);
    if (options.help) {
      std::cout << usageText(options.subcommand);
      return EXIT_DONE;
    }
    switch (*options.subcommand) {
      case Subcommand::Spectrum: runSpectrum(options); break;
      case Subcommand::Phase: runPhase(options); break;
      case Subcommand::Peaks: runPeaks(options); break;
    }
    return EXIT_DONE;
  } catch (const UsageError& error) {
    std::cerr << "dftplot: " << error.what() << "\n";
    std::cerr << "Try 'dftplot" << (error.subcommand() ? " " + std::string(subcommandName(*error.subcommand())) : "")
              << " --help'.\n";
    return EXIT_USAGE;
  } catch (const InputError& error) {
    std::cerr << "dftplot: " << error.what() << "\n";
    return EXIT_FILE_FAILURE;
  } catch (const OutputError& error) {
    std::cerr << "dftplot: " << error.what() << "\n";
    return EXIT_FILE_FAILURE;
  }
}

}  // namespace
}  // namespace dft::plot

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return dft::plot::run(arguments);
}
