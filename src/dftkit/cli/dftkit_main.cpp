// dftkit: pictures of the spectrum and phase files the dialogue writes, the
// table of the strongest peaks with their possible aliases, and the frequency
// analysis of a data file by prewhitening.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "dftkit/cli/command_line.h"
#include "dftkit/cli/figure_options.h"
#include "dftkit/cli/prewhiten_progress.h"
#include "dftkit/cli/batch_command.h"
#include "dftkit/cli/sweep_command.h"
#include "dftkit/draw/axis_ticks.h"
#include "dftkit/draw/picture.h"
#include "dftkit/draw/prewhiten_picture.h"
#include "dftkit/io/amplitude_table_input.h"
#include "dftkit/io/file_identity.h"
#include "dftkit/io/input_bytes.h"
#include "dftkit/io/joined_series.h"
#include "dftkit/io/library_abort_handler.h"
#include "dftkit/io/memory_shortage.h"
#include "dftkit/io/number_text.h"
#include "dftkit/io/output_error.h"
#include "dftkit/io/phase_input.h"
#include "dftkit/io/real_records.h"
#include "dftkit/io/series_input.h"
#include "dftkit/io/whole_file.h"
#include "dftkit/report/amplitude_table.h"
#include "dftkit/report/peak_table.h"
#include "dftkit/report/prewhiten_report.h"
#include "dftkit/report/prewhiten_settings.h"
#include "dftkit/report/report_assets.h"
#include "dftkit/report/report_page.h"
#include "dftkit/report/term_tables.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/epoch_shift.h"
#include "dftkit/science/prewhitening.h"
#include "dftkit/science/spectrum_peaks.h"

namespace dft::kit {
namespace {

// Exit statuses: a usage error is told apart from a file that would not do.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FILE_FAILURE = 1;
constexpr int EXIT_USAGE = 2;

// DFT_VERSION comes from the build, whose project() holds the one version.
constexpr std::string_view VERSION_LINE = "dftkit " DFT_VERSION "\n";

// Drawing's caches go when a picture is done, written or not.
struct CachesReleasedAtEnd {
  ~CachesReleasedAtEnd() { releaseDrawingCaches(); }
};

// The peaks with their alias marks and period errors, as both the table and
// the spectrum picture show them.
struct PeakReport {
  std::vector<science::Peak> peaks;
  PeriodErrors errors;
};

PeakReport reportPeaks(science::PeakSummary& spectrum) {
  science::markAliases(spectrum.peaks, spectrum.strongWindow, spectrum.step);
  return PeakReport{spectrum.peaks, periodErrors(spectrum.peaks, spectrum.step)};
}

PeakReport reportPeaks(std::span<const SpectrumLine> lines, std::size_t top) {
  science::PeakScan scan(top);
  for (const SpectrumLine& line : lines) scan.add(line);
  science::PeakSummary spectrum = scan.finish();
  return reportPeaks(spectrum);
}

// The table goes to standard output whole, or the run says it could not.
void writeTable(const std::string& table) {
  std::cout << table << std::flush;
  if (!std::cout) throw OutputError(std::string("cannot write the table to standard output: ") + std::strerror(errno));
}

void runSpectrum(const Options& options) {
  // An amplitude table is told by its heading; anything else is the dialogue's
  // spectrum file, read a block at a time (standard input only as one).
  const bool amplitudes = options.input != STANDARD_INPUT && isAmplitudeTable(fileStart(options.input));
  AmplitudeTableLines table;
  if (amplitudes) table = readAmplitudeTable(fileText(options.input), inputName(options.input));
  const std::vector<SpectrumLine> lines = amplitudes ? table.lines : readSpectrumFile(options.input, std::cerr);
  const PeakReport report = reportPeaks(lines, options.top);
  const std::string ownTitle =
      inputName(options.input) + (amplitudes ? table.hasWindow ? ": amplitude spectrum and spectral window"
                                                               : ": amplitude spectrum"
                                             : ": power spectrum and spectral window");
  SpectrumPicture picture{figureTitle(options.figure, ownTitle), lines, report.peaks, {}, options.figure.unit,
                          amplitudes, !amplitudes || table.hasWindow};
  for (std::size_t rank = 0; rank < report.peaks.size(); ++rank) {
    picture.labels.push_back(periodLabel(report.peaks[rank], report.errors.estimates[rank]));
  }
  const CachesReleasedAtEnd caches;
  drawSpectrum(picture, options.output, options.format, options.figure);
}

void runPhase(const Options& options) {
  const PhaseInput input = readPhaseInput(options.input, options.period, std::cerr, options.series);
  std::string title = inputName(options.input) + ": phase diagram";
  if (options.period) {
    title = inputName(options.input) + ": folded on a period of " + shortNumber(*options.period, 7) + " d (" +
            shortNumber(1 / *options.period, 6) + " c/d)";
  }
  const CachesReleasedAtEnd caches;
  drawPhase(PhasePicture{figureTitle(options.figure, title), input.lines, options.invertY || options.magnitudes,
                         options.magnitudes, figureUnit(options.figure, input.valueUnit)},
            options.output, options.format, options.figure);
}

void runPeaks(const Options& options) {
  // One pass over the file, keeping only what the table shows.
  science::PeakScan scan(options.top);
  scanSpectrumFile(options.input, std::cerr, [&](const SpectrumLine& line) { scan.add(line); });
  science::PeakSummary spectrum = scan.finish();
  const PeakReport report = reportPeaks(spectrum);
  const std::string name = inputName(options.input);
  switch (options.peakFormat) {
    case TableFormat::Text: writeTable(peakTable(name, spectrum, report.errors)); break;
    case TableFormat::Csv: writeTable(peakCsv(spectrum, report.errors)); break;
    case TableFormat::Json: writeTable(peakJson(name, spectrum, report.errors)); break;
    // Only prewhiten takes these; the peaks' --format refuses them.
    case TableFormat::Wide:
    case TableFormat::Latex:
    case TableFormat::Markdown: writeTable(peakTable(name, spectrum, report.errors)); break;
  }
}

// No two files prewhiten writes may be the same file.
void refuseOverwrites(const Options& options) {
  const PrewhitenOptions& asked = options.prewhiten;
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--residuals", &asked.residuals}, {"--model", &asked.model}, {"-o", &asked.plot}};
  for (auto first = std::begin(outputs); first != std::end(outputs); ++first) {
    for (auto second = first + 1; second != std::end(outputs); ++second) {
      if (!first->second->empty() && !second->second->empty() && sameFile(*first->second, *second->second)) {
        throw UsageError(std::string(first->first) + " and " + second->first + " name the same file",
                         Subcommand::Prewhiten);
      }
    }
  }
}

science::PrewhitenSettings settingsFor(const PrewhitenOptions& asked, const science::DataSeries& series,
                                       Subcommand subcommand) {
  try {
    return prewhitenSettings(asked.request, series);
  } catch (const SettingsError& error) {
    throw UsageError(error.what(), subcommand);
  }
}

// A prewhitening run and what it was run on, kept together for the outputs.
struct PrewhitenedSeries {
  SeriesInput input;
  science::PrewhitenSettings settings;
  science::Prewhitening result;
  PrewhitenRun run() const { return PrewhitenRun{input.report, input.series, result, settings}; }
};

PrewhitenedSeries prewhitenedSeries(const Options& options) {
  PrewhitenedSeries done{readJoinedSeries(inputFiles(options), options.series, std::cerr), {}, {}};
  const science::DataSeries& series = done.input.series;
  done.settings = settingsFor(options.prewhiten, series, *options.subcommand);
  {
    PrewhitenProgress progress(done.settings.count);
    done.settings.onPass = [&progress](std::size_t found) { progress.pass(found); };
    done.settings.onRefit = [&progress](std::size_t made, std::size_t runs) { progress.refit(made, runs); };
    done.result = science::prewhiten(series, done.settings);
  }
  done.settings.onPass = nullptr;
  done.settings.onRefit = nullptr;
  // The fit counts from the middle of the span; an epoch asked for is the
  // series' own origin, 0 on its axis.
  if (options.series.epoch) done.result = science::countedFrom(std::move(done.result), 0);
  return done;
}

// Everything is computed and checked before the first file is written.
void runPrewhiten(const Options& options) {
  const PrewhitenOptions& asked = options.prewhiten;
  refuseOverwrites(options);
  const PrewhitenedSeries done = prewhitenedSeries(options);
  const PrewhitenRun run = done.run();
  const std::string table = termTable(run, asked.table);
  if (!asked.residuals.empty()) writeWholeFile(asked.residuals, residualsText(run.series, run.result));
  if (!asked.model.empty()) writeWholeFile(asked.model, modelText(run.series, run.result));
  if (!asked.plot.empty()) {
    const CachesReleasedAtEnd caches;
    drawPrewhitening(figureTitle(options.figure, run.input.name + ": prewhitening"), run.series, run.result, run.settings,
                     amplitudeUnit(run.series, asked.magnitudes, figureUnit(options.figure, run.input.valueUnit)), asked.plot,
                     asked.plotFormat, options.figure);
  }
  writeTable(table);
}

// The page is made whole in memory, then written whole or not at all.
void runReport(const Options& options) {
  for (const std::string& input : inputFiles(options)) {
    if (sameFile(input, options.output)) {
      throw UsageError(options.output + " would replace its own input " + input + "; name another file",
                       Subcommand::Report);
    }
  }
  if (!plottingLibraryEmbedded()) {
    throw OutputError("cannot write " + options.output +
                      ": this dftkit was built without the report's plotting library (uPlot); run "
                      "tools/install-deps test and build again");
  }
  const PrewhitenedSeries done = prewhitenedSeries(options);
  writeWholeFile(options.output, reportPage(done.run(), ReportPageSettings{options.magnitudes}));
}

// The grid as prewhiten's, with its checks but the noise box's: the
// spectrum alone has no box.
science::FrequencyGrid amplitudeGrid(const AmplitudeOptions& asked, const science::DataSeries& series) {
  PrewhitenRequest request;
  request.fmin = asked.fmin;
  request.fmax = asked.fmax;
  request.oversample = asked.oversample;
  try {
    return checkedSearchGrid(request, series);
  } catch (const SettingsError& error) {
    throw UsageError(error.what(), Subcommand::Amplitude);
  }
}

// The amplitude spectrum (and window) of a data file as a table, to -o FILE
// written whole or to standard output.
void runAmplitude(const Options& options) {
  const AmplitudeOptions& asked = options.amplitude;
  const SeriesInput input = readSeries(options.input, options.series, std::cerr);
  const science::DataSeries& series = input.series;
  const science::FrequencyGrid grid = amplitudeGrid(asked, series);
  science::SpectrumSettings settings;
  settings.accuracy = asked.accuracy;
  science::AmplitudeSpectra spectra(series.times, series.weights(), grid, settings);
  const std::vector<double> amplitudes = spectra.amplitudes(series.values);
  const std::vector<double> window = asked.window ? spectra.window() : std::vector<double>{};
  const SpectrumMethod method{spectra.nonUniform(), asked.accuracy};
  const std::string table =
      asked.table == TableFormat::Csv    ? amplitudeCsv(grid, amplitudes, window)
      : asked.table == TableFormat::Json ? amplitudeJson(input.report.name, series, grid, amplitudes, window, method)
                                         : amplitudeTable(input.report.name, series, grid, amplitudes, window, method);
  if (options.output.empty()) {
    writeTable(table);
  } else {
    writeWholeFile(options.output, table);
  }
}

// An output that can never take a whole file is refused before the work: a
// FIFO would hold the run at its end until a reader came.
void refuseUnwritableOutputs(const Options& options) {
  for (const std::string* output :
       {&options.output, &options.prewhiten.residuals, &options.prewhiten.model, &options.prewhiten.plot}) {
    if (output->empty()) continue;
    if (const std::optional<std::string> why = unwritableTarget(*output)) throw UsageError(*why, options.subcommand);
  }
}

// No output may be the input, whatever names either has: a write would
// lose the data before or while it is read.
void refuseOutputsOverInput(const Options& options) {
  std::vector<NamedFile> inputs;
  for (const std::string& input : inputFiles(options)) inputs.push_back({"", input});
  // A picture may be named by default, from its input's name, not by -o.
  const bool picture = options.subcommand == Subcommand::Spectrum || options.subcommand == Subcommand::Phase;
  const NamedFile outputs[] = {{picture ? "the picture" : "-o", options.output},
                               {"--residuals", options.prewhiten.residuals},
                               {"--model", options.prewhiten.model},
                               {"-o", options.prewhiten.plot}};
  if (const std::optional<std::string> refusal = outputOverInput(inputs, outputs)) {
    throw UsageError(*refusal + "; name another file", options.subcommand);
  }
}

bool writesTable(const Options& options) {
  const Subcommand subcommand = *options.subcommand;
  return subcommand == Subcommand::Peaks || subcommand == Subcommand::Prewhiten ||
         (subcommand == Subcommand::Amplitude && options.output.empty());
}

int run(std::span<const std::string_view> arguments, bool outputClosed) {
  try {
    const Options options = parseCommandLine(arguments);
    if (options.help) {
      writeTable(usageText(options.subcommand));
      return EXIT_DONE;
    }
    if (options.version) {
      writeTable(std::string(VERSION_LINE));
      return EXIT_DONE;
    }
    if (outputClosed && writesTable(options)) {
      throw OutputError("standard output is closed: the table has nowhere to go");
    }
    refuseOutputsOverInput(options);
    refuseUnwritableOutputs(options);
    switch (*options.subcommand) {
      case Subcommand::Spectrum: runSpectrum(options); break;
      case Subcommand::Phase: runPhase(options); break;
      case Subcommand::Peaks: runPeaks(options); break;
      case Subcommand::Prewhiten: runPrewhiten(options); break;
      case Subcommand::Amplitude: runAmplitude(options); break;
      case Subcommand::Report: runReport(options); break;
    }
    return EXIT_DONE;
  } catch (const UsageError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.what() << "\n";
    std::cerr << "Try '" << PROGRAM_NAME
              << (error.subcommand() ? " " + std::string(subcommandName(*error.subcommand())) : "") << " --help'.\n";
    return EXIT_USAGE;
  } catch (const InputError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.what() << "\n";
    return EXIT_FILE_FAILURE;
  } catch (const OutputError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.what() << "\n";
    return EXIT_FILE_FAILURE;
  } catch (const std::bad_alloc&) {
    // From any thread: the spectra's workers hand theirs to this one. A file
    // being written was removed on the way here.
    std::cerr << std::flush;
    reportMemoryShortage();
    return EXIT_FILE_FAILURE;
  }
}

}  // namespace
}  // namespace dft::kit

int main(int argc, char** argv) {
  // Past a file size limit a write fails with EFBIG, reported like any other
  // failed write, instead of the signal ending the process part-way.
  ::signal(SIGXFSZ, SIG_IGN);
  // FFTW aborts when its own allocation fails: a shortage, reported as such.
  dft::kit::installLibraryAbortHandler();
  const bool outputClosed = dft::kit::guardStandardDescriptors();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // The subcommands that drive the dialogue's analysis or many series parse
  // their own command lines.
  if (!arguments.empty() && arguments[0] == "sweep") {
    return dft::kit::runSweepCommand(std::span(arguments).subspan(1), outputClosed);
  }
  if (!arguments.empty() && arguments[0] == "batch") {
    return dft::kit::runBatchCommand(std::span(arguments).subspan(1), outputClosed);
  }
  return dft::kit::run(arguments, outputClosed);
}
