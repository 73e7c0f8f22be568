// dftkit's command line: a subcommand, an input file and its options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dftkit/draw/figure_page.h"
#include "dftkit/draw/image_format.h"
#include "dftkit/io/program_name.h"
#include "dftkit/io/series_input.h"
#include "dftkit/report/prewhiten_report.h"
#include "dftkit/report/prewhiten_settings.h"

namespace CLI {
class App;
class Option;
class Validator;
}

namespace dft::kit {

/// What dftkit is asked to do: "spectrum", "phase", "peaks", "prewhiten",
/// "amplitude" or "report".
enum class Subcommand { Spectrum, Phase, Peaks, Prewhiten, Amplitude, Report };

/// Peaks listed or marked when --top is not given.
inline constexpr std::size_t DEFAULT_TOP = 5;

/// What prewhiten is asked for; a frequency in cycles per day. N is the
/// number of observations and T the days they span.
struct PrewhitenOptions {
  PrewhitenRequest request;  ///< the search, the stopping rule and the errors
  TableFormat table = TableFormat::Text;  ///< --columns all makes Text Wide
  bool allColumns = false;                ///< --columns all: every error of every term
  std::string residuals;  ///< empty: none written
  std::string model;      ///< the fitted curve on a fine grid; empty: none written
  std::string plot;       ///< empty: none drawn
  ImageFormat plotFormat = ImageFormat::Png;
  bool magnitudes = false;  ///< the picture's amplitudes in mmag, its fold brighter upwards
};

/// What amplitude is asked for: the grid as prewhiten's, the window, the accuracy.
struct AmplitudeOptions {
  double fmin = 0;
  std::optional<double> fmax;  ///< none: N / (2 T)
  double oversample = 10;
  bool window = false;      ///< the spectral window beside the amplitude
  double accuracy = 1e-10;  ///< the non-uniform FFT's error over the largest amplitude
  std::optional<TableFormat> format;  ///< as asked by --format; none: -o's extension decides
  TableFormat table = TableFormat::Text;  ///< the table's format, once the command line is read
};

/// Everything one run needs.
struct Options {
  std::optional<Subcommand> subcommand;  ///< none for a plain "dftkit --help"
  bool help = false;
  bool version = false;  ///< a first argument --version: the version alone
  std::string input;
  std::vector<std::string> moreInputs;  ///< prewhiten: the DATA files after the first, each a set
  std::string output;  ///< the picture (spectrum, phase); amplitude's table (empty: standard output); the report's page
  ImageFormat format = ImageFormat::Png;
  std::optional<double> period;  ///< days: folds a data file's times, names the fold
  bool invertY = false;
  bool magnitudes = false;  ///< values are magnitudes: amplitudes in mmag, brighter upwards
  std::size_t top = DEFAULT_TOP;  ///< peaks listed or marked
  TableFormat peakFormat = TableFormat::Text;  ///< the peaks' table
  SeriesRequest series;           ///< how a data file is read (prewhiten)
  PrewhitenOptions prewhiten;
  AmplitudeOptions amplitude;
  FigureOptions figure;  ///< the picture's page: spectrum, phase, prewhiten's picture
};

/// A command line dftkit cannot run; the text says what is wrong.
class UsageError : public std::runtime_error {
 public:
  UsageError(const std::string& what, std::optional<Subcommand> subcommand)
      : std::runtime_error(what), subcommand_(subcommand) {}
  std::optional<Subcommand> subcommand() const { return subcommand_; }

 private:
  std::optional<Subcommand> subcommand_;
};

/// Adds the options of a data file's reading to a subcommand: --observations,
/// --time, --value, --error (a column's number or name), --no-weights, --epoch.
void addSeriesOptions(CLI::App& command, SeriesRequest& request);

/// Adds the options of a series' sets and units: --set (a column's number or
/// name), --set-gap DAYS, --normalize ppt|ppm|mmag. Prewhiten and batch take them alike.
void addSetOptions(CLI::App& command, SeriesRequest& request);

/// Every DATA file of the run, the first first: {input} and moreInputs.
std::vector<std::string> inputFiles(const Options& options);

/// The options of a series drawn folded (phase): --observations, --time,
/// --value, and --epoch, the time of phase 0.
void addFoldedSeriesOptions(CLI::App& command, SeriesRequest& request);

/// Parses a subcommand's `arguments` (those after its name) with `command`.
/// Returns CLI11's message when it refuses them, none when they parsed:
/// {"--jobs", "x"} for a --jobs that takes a number gives its complaint.
std::optional<std::string> parseRefusal(CLI::App& command, std::span<const std::string_view> arguments);

/// Adds the prewhitening's own options (--fmin, --fmax, --oversample, --count,
/// --snr, --box, --resolution, --mc, --seed, --fap, --allow-unresolved) to `command`, each checked as
/// it is read: prewhiten and batch take them alike.
void addPrewhitenRequestOptions(CLI::App& command, PrewhitenRequest& request);

/// A check of an option's text: a whole number from `least` to `most`, in
/// digits alone, refused in the program's words ("--top: needs a whole number
/// of at least 1, not '-5'"), so that no sign wraps and no overflow throws.
CLI::Validator wholeAtLeast(std::uint64_t least,
                            std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

/// Makes `option` take only one of `names`, each as typed, and refuses any
/// other value in the program's words, listing `told` (the names a user is
/// told of): {"text", "csv", "json"} refuses "xml" and "1" with
/// "--format: needs text, csv or json, not 'xml'".
void takeOnlyNames(CLI::Option& option, std::vector<std::string> names, std::vector<std::string> told);

/// Parses the arguments after the program name; throws UsageError.
/// {"phase", "FASE.DAT", "--period", "11.21", "-o", "f.svg"} gives the phase
/// subcommand, period 11.21 and an SVG picture f.svg.
Options parseCommandLine(std::span<const std::string_view> arguments);

/// The --help text of a subcommand, or of dftkit as a whole (usage_text.cpp).
std::string usageText(std::optional<Subcommand> subcommand);

/// The subcommand's name as typed: Subcommand::Peaks -> "peaks".
std::string_view subcommandName(Subcommand subcommand);

}  // namespace dft::kit
