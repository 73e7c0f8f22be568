/*
 * Turns the arguments of one call into an Options value, or throws UsageError with a message for
 * the user. parseCommandLine settles the subcommand by hand, registers on a CLI11 app the options
 * that subcommand takes, each bound to a field of Options, and parses. It then sorts out file
 * names after "--" and leftover arguments, and ends with checkRanges and settleOutput, which need
 * several options at once. The functions outside the unnamed namespace that add options work on
 * whatever CLI::App they are given, and parseRefusal returns a failed parse as text instead of
 * throwing.
 */
#include "dftkit/cli/command_line.h"

#include <CLI/CLI.hpp>

#include "dftkit/cli/figure_options.h"
#include "dftkit/cli/option_checks.h"
#include "dftkit/draw/picture.h"
#include "dftkit/draw/prewhiten_picture.h"
#include "dftkit/io/checked_number.h"
#include "dftkit/io/file_extension.h"
#include "dftkit/io/input_bytes.h"
#include "dftkit/science/relative_units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dft::kit {
namespace {

// A subcommand missing from this list is refused as unknown by parseCommandLine, even when
// subcommandName has a name for it.
constexpr Subcommand EVERY_SUBCOMMAND[] = {Subcommand::Spectrum,  Subcommand::Phase,     Subcommand::Peaks,
                                           Subcommand::Prewhiten, Subcommand::Amplitude, Subcommand::Report};

// Compares with the texts of subcommandName, so the names accepted are spelled in one place. sweep
// and batch give none, so they have to be taken out before parseCommandLine is called.
std::optional<Subcommand> subcommandFromName(std::string_view name) {
  for (Subcommand subcommand : EVERY_SUBCOMMAND) {
    if (subcommandName(subcommand) == name) return subcommand;
  }
  return std::nullopt;
}

// Every subcommand a user may name, those that parse their own command
// lines (sweep, batch) too.
const std::vector<std::string> EVERY_SUBCOMMAND_NAME = {"spectrum", "phase", "peaks",  "prewhiten",
                                                        "amplitude", "report", "sweep", "batch"};


// "a, b or c".
std::string spokenList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The word before the last name is "or", a comma stands before the others; a single name
    // stands alone and an empty list gives an empty text.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// CLI11 takes its own help flag away: the texts are the program's own.
CLI::App* addSubcommand(CLI::App& app, Subcommand subcommand, Options& options) {
  CLI::App* command = app.add_subcommand(std::string(subcommandName(subcommand)));
  command->set_help_flag();
  // A plain flag that only sets options.help. parseCommandLine still refuses leftover arguments
  // before it returns for help, so an unknown option beside --help is an error.
  command->add_flag("-h,--help", options.help);
  // Not marked as required: the file may follow "--", which CLI11 does not see, and --help needs
  // none. parseCommandLine looks for a missing file itself.
  command->add_option("FILE", options.input);
  return command;
}

void addPictureOptions(CLI::App& command, Options& options) {
  command.add_option("-o,--output", options.output);
}

void addTopOption(CLI::App& command, Options& options) {
  command.add_option("--top", options.top)->check(wholeAtLeast(1));
}

void addPhaseOptions(CLI::App& command, Options& options) {
  command.add_option("--period", options.period)->check(numberAbove(0, false, "a positive number of days"));
  command.add_flag("--invert-y", options.invertY);
  command.add_flag("--magnitudes", options.magnitudes);
}

// --format text|csv|json into `format`, "table" the older name of text.
template <typename Target>
void addTableFormatOption(CLI::App& command, Target& format) {
  CLI::Option* option = command.add_option("--format", format)
      ->transform(CLI::CheckedTransformer(std::map<std::string, TableFormat>{{"text", TableFormat::Text},
                                                                             {"table", TableFormat::Text},
                                                                             {"csv", TableFormat::Csv},
                                                                             {"json", TableFormat::Json}}));
  // Four names are taken but three are told, so the message for a wrong name does not offer
  // "table".
  takeOnlyNames(*option, {"text", "table", "csv", "json"}, {"text", "csv", "json"});
}

// prewhiten's --format: the tables above and those for a paper; --columns.
void addPrewhitenTableOptions(CLI::App& command, PrewhitenOptions& options) {
  CLI::Option* format = command.add_option("--format", options.table)
      ->transform(CLI::CheckedTransformer(std::map<std::string, TableFormat>{{"text", TableFormat::Text},
                                                                             {"table", TableFormat::Text},
                                                                             {"csv", TableFormat::Csv},
                                                                             {"json", TableFormat::Json},
                                                                             {"latex", TableFormat::Latex},
                                                                             {"markdown", TableFormat::Markdown}}));
  takeOnlyNames(*format, {"text", "table", "csv", "json", "latex", "markdown"},
                {"text", "csv", "json", "latex", "markdown"});
  // Only a wish at this point: settleOutput turns it into TableFormat::Wide or refuses it, once
  // --format is known as well.
  CLI::Option* columns = command.add_option("--columns", options.allColumns)
      ->transform(CLI::CheckedTransformer(std::map<std::string, bool>{{"all", true}, {"compact", false}}));
  takeOnlyNames(*columns, {"all", "compact"}, {"all", "compact"});
}

void addPrewhitenOptions(CLI::App& command, PrewhitenOptions& options) {
  addPrewhitenRequestOptions(command, options.request);
  addPrewhitenTableOptions(command, options);
  command.add_option("--residuals", options.residuals);
  command.add_option("--model", options.model);
  // The picture is prewhiten's own output, as -o is every subcommand's; --plot
  // is the name it had first.
  command.add_option("-o,--output,--plot", options.plot);
  command.add_flag("--magnitudes", options.magnitudes);
}

// The report: the prewhitening's options without its tables' and files'.
void addReportOptions(CLI::App& command, Options& options) {
  // Goes into the same request prewhiten fills, so checkRanges covers the report's --fmin and
  // --fmax without a test of its own.
  addPrewhitenRequestOptions(command, options.prewhiten.request);
  command.add_option("-o,--output", options.output);
  command.add_flag("--magnitudes", options.magnitudes);
}

void addAmplitudeOptions(CLI::App& command, Options& options) {
  AmplitudeOptions& asked = options.amplitude;
  command.add_option("--fmin", asked.fmin)->check(numberAbove(0, true, "a frequency of at least 0"));
  command.add_option("--fmax", asked.fmax)->check(numberAbove(0, false, "a positive frequency"));
  // The message spells the bound out, so it has to change together with MIN_OVERSAMPLE.
  command.add_option("--oversample", asked.oversample)
      ->check(numberAbove(MIN_OVERSAMPLE, true, "a number of at least 1"));
  command.add_flag("--window", asked.window);
  command.add_option("--accuracy", asked.accuracy)
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Text that is no finite number gives no value and gets the same message as a number
            // out of range. The lower end is allowed and the upper is not: 1e-13 and 0.5 pass, 1
            // does not.
            const std::optional<double> value = finiteNumber(text);
            if (value && *value >= 1e-13 && *value < 1) return "";
            return "needs a number from 1e-13 to below 1, not '" + text + "'";
          },
          ""));
  command.add_option("-o,--output", options.output);
  // asked.format stays empty when --format is not given, which settledTableFormat needs to know
  // before it goes by the file's name.
  addTableFormatOption(command, asked.format);
}

// A column by its number from 1 or by its name, as given.
CLI::Validator columnName() {
  // Only an empty text is refused here; whether the column exists depends on the data, which is
  // not read yet.
  return CLI::Validator(
      [](std::string& text) -> std::string { return text.empty() ? "needs a column's number or name" : ""; }, "");
}

// True for the subcommands whose picture gets a default name. prewhiten draws one only when asked
// to, so settleOutput handles it apart.
bool takesPicture(Subcommand subcommand) {
  return subcommand == Subcommand::Spectrum || subcommand == Subcommand::Phase;
}

// A page the picture cannot be drawn on is refused before any work.
void checkFigurePage(const FigureOptions& figure, const DefaultPage& page, ImageFormat format, Subcommand subcommand) {
  if (const std::optional<std::string> problem = figurePageProblem(figure, page, format)) {
    throw UsageError(*problem, subcommand);
  }
}

ImageFormat pictureFormat(const std::string& path, Subcommand subcommand) {
  // The name is the only source of the format, as no option sets it; an extension that is not
  // known is therefore an error and not a default.
  const std::optional<ImageFormat> format = formatFromPath(path);
  if (!format) {
    throw UsageError("cannot tell the picture format of '" + path + "': name it .svg, .png or .pdf", subcommand);
  }
  return *format;
}

// The table format a name's extension stands for, in any case: .csv and
// .json; none for another name (.txt, .dat, none), which any format may take.
std::optional<TableFormat> tableFormatFromPath(const std::string& path) {
  const std::string extension = lowerExtension(path);
  if (extension == "csv") return TableFormat::Csv;
  if (extension == "json") return TableFormat::Json;
  return std::nullopt;
}

// The format asked for, or the one the table's name stands for; a name that
// stands for another than the one asked for is refused, not obeyed.
TableFormat settledTableFormat(const AmplitudeOptions& asked, const std::string& output) {
  // Without an output name there is nothing to go by, and the format asked for, or text, stands.
  const std::optional<TableFormat> named = output.empty() ? std::nullopt : tableFormatFromPath(output);
  // With no --format, -o t.csv gives CSV, while -o t.dat or no name at all gives text.
  if (!asked.format) return named.value_or(TableFormat::Text);
  // t.csv with --format json is refused; t.dat with --format json gives JSON, since that name
  // stands for no format.
  if (named && *named != *asked.format) {
    throw UsageError("--format and the name " + output + " stand for different formats; name the file to match, "
                     "or leave --format out",
                     Subcommand::Amplitude);
  }
  return *asked.format;
}

// The pictures' names and formats, once everything is read.
void settleOutput(Options& options) {
  // Read without a test: parseCommandLine calls this only after it has found a subcommand.
  const Subcommand subcommand = *options.subcommand;
  if (subcommand == Subcommand::Amplitude) options.amplitude.table = settledTableFormat(options.amplitude, options.output);
  // Without a name for the plot there is no picture, so neither a format nor a page is settled.
  if (subcommand == Subcommand::Prewhiten && !options.prewhiten.plot.empty()) {
    options.prewhiten.plotFormat = pictureFormat(options.prewhiten.plot, subcommand);
    checkFigurePage(options.figure, PREWHITEN_PAGE, options.prewhiten.plotFormat, subcommand);
  }
  if (subcommand == Subcommand::Prewhiten && options.prewhiten.allColumns) {
    // The table format is Text both by name and as the one --columns all can widen, so this test
    // has to come before the format is replaced by Wide below.
    if (options.prewhiten.table != TableFormat::Text) {
      throw UsageError("--columns all is for the text table; CSV and JSON hold every column already, and the "
                       "LaTeX and Markdown tables are for a paper",
                       subcommand);
    }
    options.prewhiten.table = TableFormat::Wide;
  }
  if (subcommand == Subcommand::Report && options.output.empty()) {
    throw UsageError("the report needs a name: give -o REPORT.html", subcommand);
  }
  if (!takesPicture(subcommand)) return;
  // Has to come before the default name is filled in, or the picture's name would be derived from
  // the marker for standard input.
  if (options.output.empty() && options.input == STANDARD_INPUT) {
    throw UsageError("a picture of standard input needs a name: give -o OUT", subcommand);
  }
  if (options.output.empty()) options.output = defaultOutputPath(options.input);
  // The output has a name by now, given or derived, and the page check needs the format found from
  // it.
  options.format = pictureFormat(options.output, subcommand);
  checkFigurePage(options.figure, subcommand == Subcommand::Spectrum ? SPECTRUM_PAGE : PHASE_PAGE, options.format,
                  subcommand);
}

// Compares pairs of bounds, which the check of a single option cannot see. Each pair is tested
// whatever the subcommand: options it does not take are not registered and keep their defaults.
void checkRanges(const Options& options) {
  const PrewhitenRequest& prewhiten = options.prewhiten.request;
  // Equal bounds are refused too: --fmin 5 --fmax 5 throws.
  if (prewhiten.fmax && *prewhiten.fmax <= prewhiten.fmin) {
    throw UsageError("--fmax must lie above --fmin", options.subcommand);
  }
  const FigureOptions& figure = options.figure;
  // Either bound of the plot may be left out, and then there is no pair to compare.
  if (figure.plotFmin && figure.plotFmax && *figure.plotFmax <= *figure.plotFmin) {
    throw UsageError("--plot-fmax must lie above --plot-fmin", *options.subcommand);
  }
  const AmplitudeOptions& amplitude = options.amplitude;
  if (amplitude.fmax && *amplitude.fmax <= amplitude.fmin) {
    throw UsageError("--fmax must lie above --fmin", Subcommand::Amplitude);
  }
}

// CLI11 wants the arguments last first.
std::vector<std::string> reversedArguments(std::span<const std::string_view> arguments) {
  // "peaks a.dat --top 3" becomes 3, --top, a.dat, peaks: this overload of CLI11's parse takes
  // arguments from the back. The copy also turns the views into the strings it wants.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  return reversed;
}

// CLI11 says "--period: 1 required FLOAT missing"; the program says "--period needs a value".
std::string missingValueText(const std::string& message) {
  const std::size_t colon = message.find(": ");
  // Both the colon and the word "missing" must be there; a message of another form is passed on
  // unchanged.
  if (colon == std::string::npos || message.find("missing") == std::string::npos) return message;
  return message.substr(0, colon) + " needs a value";
}

// What no option of the subcommand took: an unknown option, or a second file.
void refuseExtras(const std::vector<std::string>& extras, Subcommand subcommand) {
  if (extras.empty()) return;
  const std::string& first = extras.front();
  // A lone "-" is not an option, so as a leftover it is reported as a file too many.
  if (first.size() > 1 && first[0] == '-') {
    // The value is cut off, so --foo=3 is reported as --foo; without an equals sign find gives
    // npos and the whole text stays.
    throw UsageError("unknown option '" + first.substr(0, first.find('=')) + "' for " +
                         std::string(subcommandName(subcommand)),
                     subcommand);
  }
  throw UsageError("only one input file is taken; '" + first + "' is one too many", subcommand);
}

}  // namespace


// wholeNumber throws for text it refuses, and its message becomes the validator's; an empty text
// means accepted. The bounds are captured by value because the validator lives on in the option
// after this call.
CLI::Validator wholeAtLeast(std::uint64_t least, std::uint64_t most) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        try {
          wholeNumber(text, least, most);
        } catch (const NumberTextError& error) {
          return error.what();
        }
        return "";
      },
      "");
}

// CLI11 keeps references to the fields, so `request` must outlive the parse of `command`.
void addPrewhitenRequestOptions(CLI::App& command, PrewhitenRequest& request) {
  // The second argument tells whether the bound itself is allowed: --fmin may be 0, while --fmax
  // below may not.
  command.add_option("--fmin", request.fmin)->check(numberAbove(0, true, "a frequency of at least 0"));
  command.add_option("--fmax", request.fmax)->check(numberAbove(0, false, "a positive frequency"));
  command.add_option("--oversample", request.oversample)
      ->check(numberAbove(MIN_OVERSAMPLE, true, "a number of at least 1"));
  command.add_option("--count", request.count)->check(wholeAtLeast(1));
  command.add_option("--snr", request.snr)->check(numberAbove(0, false, "a positive number"));
  command.add_option("--box", request.box)->check(numberAbove(0, false, "a positive width in cycles per day"));
  command.add_option("--resolution", request.resolution)->check(numberAbove(0, false, "a positive number"));
  command.add_option("--mc", request.monteCarloRuns)->check(wholeAtLeast(MIN_MONTE_CARLO_RUNS));
  command.add_option("--seed", request.seed)->check(wholeAtLeast(0));
  command.add_option("--fap", request.fap)->check(CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<double> value = finiteNumber(text);
        // A probability of exactly 1 passes and 0 does not.
        if (value && *value > 0 && *value <= 1) return "";
        return "needs a probability above 0 and at most 1, not '" + text + "'";
      },
      ""));
  command.add_flag("--allow-unresolved", request.allowUnresolved);
}

// Takes the arguments in the order they were typed and gives CLI11's own message, without the
// rewording missingValueText does. None means that the parse went through and the bound fields are
// filled.
std::optional<std::string> parseRefusal(CLI::App& command, std::span<const std::string_view> arguments) {
  try {
    command.parse(reversedArguments(arguments));
  } catch (const CLI::ParseError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// `names` are the ones accepted, `told` the ones the message offers. The check leaves the text as
// it is, for the transformer to map; both lists move into the validator, as it outlives this call.
void takeOnlyNames(CLI::Option& option, std::vector<std::string> names, std::vector<std::string> told) {
  // A transform runs before those added earlier: the name is judged before
  // CLI11's own transformer, which would also take the values it maps to.
  option.transform(CLI::Validator(
      [names = std::move(names), told = std::move(told)](std::string& text) -> std::string {
        // The comparison is exact, so "CSV" is refused where "csv" is taken.
        if (std::find(names.begin(), names.end(), text) != names.end()) return "";
        return "needs " + spokenList(told) + ", not '" + text + "'";
      },
      ""));
}

void addSeriesOptions(CLI::App& command, SeriesRequest& request) {
  command.add_option("--observations", request.observations)->check(wholeAtLeast(1));
  command.add_option("--time", request.columns.time)->check(columnName());
  command.add_option("--value", request.columns.value)->check(columnName());
  CLI::Option* error = command.add_option("--error", request.columns.error)->check(columnName());
  // Giving both --no-weights and --error fails the parse, so later code need not choose between
  // them.
  command.add_flag("--no-weights", request.columns.noWeights)->excludes(error);
  // An epoch may be negative, so the bound lies far below zero instead of at it.
  command.add_option("--epoch", request.epoch)->check(numberAbove(-1e300, false, "a time in days"));
}

void addSetOptions(CLI::App& command, SeriesRequest& request) {
  command.add_option("--set", request.columns.set)->check(columnName());
  command.add_option("--set-gap", request.setGap)->check(numberAbove(0, false, "a positive number of days"));
  // Stored through a function because the request holds a unit and not its name. The check added
  // below runs before the function, so relativeUnitNamed is called only with one of the three
  // names.
  CLI::Option* normalize = command.add_option_function<std::string>(
      "--normalize", [&request](const std::string& name) { request.normalize = science::relativeUnitNamed(name); });
  takeOnlyNames(*normalize, {"ppt", "ppm", "mmag"}, {"ppt", "ppm", "mmag"});
}

std::vector<std::string> inputFiles(const Options& options) {
  // The first file comes first, then the others in the order parseCommandLine kept; with no
  // further files the list has one element.
  std::vector<std::string> files{options.input};
  files.insert(files.end(), options.moreInputs.begin(), options.moreInputs.end());
  return files;
}

// Like addSeriesOptions but without --error and --no-weights, which phase thus reports as unknown.
// The options they share are written out in both, so a change to one has to be made in the other.
void addFoldedSeriesOptions(CLI::App& command, SeriesRequest& request) {
  command.add_option("--observations", request.observations)->check(wholeAtLeast(1));
  command.add_option("--time", request.columns.time)->check(columnName());
  command.add_option("--value", request.columns.value)->check(columnName());
  command.add_option("--epoch", request.epoch)->check(numberAbove(-1e300, false, "a time in days"));
}

std::string_view subcommandName(Subcommand subcommand) {
  // There is no default case, so that a compiler can warn about a Subcommand without a name; the
  // empty text is for a value outside the enumeration.
  switch (subcommand) {
    case Subcommand::Spectrum: return "spectrum";
    case Subcommand::Phase: return "phase";
    case Subcommand::Peaks: return "peaks";
    case Subcommand::Prewhiten: return "prewhiten";
    case Subcommand::Amplitude: return "amplitude";
    case Subcommand::Report: return "report";
  }
  return "";
}

Options parseCommandLine(std::span<const std::string_view> arguments) {
  Options options;
  // 1. The subcommand, or help or the version of dftkit as a whole, told
  //    before CLI11 sees the rest so that a mistyped one gets a message
  //    naming the choices.
  if (arguments.empty()) {
    throw UsageError("a subcommand is needed: " + spokenList(EVERY_SUBCOMMAND_NAME), std::nullopt);
  }
  // Only the first argument counts here. "peaks --help" sets the same flag through the
  // subcommand's own option, with options.subcommand filled, so the two kinds of help can be told
  // apart.
  if (arguments[0] == "-h" || arguments[0] == "--help") {
    options.help = true;
    return options;
  }
  if (arguments[0] == "--version") {
    options.version = true;
    return options;
  }
  options.subcommand = subcommandFromName(arguments[0]);
  if (!options.subcommand) {
    throw UsageError("unknown subcommand '" + std::string(arguments[0]) + "': use " +
                         spokenList(EVERY_SUBCOMMAND_NAME),
                     std::nullopt);
  }
  const Subcommand subcommand = *options.subcommand;

  // 2. The subcommand's options, anywhere after it; "--" ends the options.
  CLI::App app{"", std::string(PROGRAM_NAME)};
  app.set_help_flag();
  // From here on CLI11 holds references into `options`, which must stay where it is until the
  // parse is done.
  CLI::App* command = addSubcommand(app, subcommand, options);
  if (takesPicture(subcommand)) addPictureOptions(*command, options);
  if (takesPicture(subcommand) || subcommand == Subcommand::Prewhiten) addFigureOptions(*command, options.figure);
  // Leaves spectrum, phase and peaks. A new subcommand gets --top too unless it is named here.
  if (subcommand != Subcommand::Prewhiten && subcommand != Subcommand::Amplitude && subcommand != Subcommand::Report) {
    addTopOption(*command, options);
  }
  if (subcommand == Subcommand::Peaks) addTableFormatOption(*command, options.peakFormat);
  if (subcommand == Subcommand::Phase) {
    addPhaseOptions(*command, options);
    addFoldedSeriesOptions(*command, options.series);
  }
  if (subcommand == Subcommand::Prewhiten) {
    addSeriesOptions(*command, options.series);
    addSetOptions(*command, options.series);
    addPrewhitenOptions(*command, options.prewhiten);
    addFoldOption(*command, options.figure);
  }
  if (subcommand == Subcommand::Amplitude) {
    addSeriesOptions(*command, options.series);
    addAmplitudeOptions(*command, options);
  }
  if (subcommand == Subcommand::Report) {
    addSeriesOptions(*command, options.series);
    addSetOptions(*command, options.series);
    addReportOptions(*command, options);
  }
  // Leftovers are collected instead of failing the parse, so that refuseExtras can word the
  // message and prewhiten can take more than one file.
  command->allow_extras();
  // What follows "--" is a file name whatever it looks like; CLI11 would keep
  // it among the extras once they are allowed, so it is taken here.
  const auto optionsEnd = std::find(arguments.begin(), arguments.end(), std::string_view("--"));
  // Without "--" this is all of the arguments. The subcommand's name stays in front, since the app
  // needs it to hand the rest to `command`.
  const std::span<const std::string_view> beforeEnd(arguments.begin(), optionsEnd);
  try {
    app.parse(reversedArguments(beforeEnd));
  } catch (const CLI::ArgumentMismatch& error) {
    // ArgumentMismatch is itself a ParseError, so it has to be caught first, or a missing value
    // would not be reworded.
    throw UsageError(missingValueText(error.what()), subcommand);
  } catch (const CLI::ParseError& error) {
    throw UsageError(error.what(), subcommand);
  }
  std::vector<std::string> extras = command->remaining();
  if (optionsEnd != arguments.end()) {
    for (auto name = optionsEnd + 1; name != arguments.end(); ++name) {
      // "peaks -- -odd.dat" reads the file -odd.dat; when an input stood before "--", the name
      // joins the leftovers as a further file.
      if (options.input.empty()) {
        options.input = *name;
      } else {
        extras.emplace_back(*name);
      }
    }
  }
  // Prewhiten and its report take several files, each a set of its own.
  if (subcommand == Subcommand::Prewhiten || subcommand == Subcommand::Report) {
    // An empty text and a lone "-" count as files; the size is tested first so that no character
    // of an empty text is read.
    const auto isFile = [](const std::string& extra) { return extra.size() <= 1 || extra[0] != '-'; };
    // Stable, so that the files keep the order they were given in; whatever looks like an option
    // moves behind them.
    const auto files = std::stable_partition(extras.begin(), extras.end(), isFile);
    options.moreInputs.assign(extras.begin(), files);
    // Only what looks like an option is left to refuse. For the other subcommands a second file
    // stays in the list and is refused too.
    extras.erase(extras.begin(), files);
  }
  refuseExtras(extras, subcommand);

  // 3. What CLI11 cannot check alone.
  if (options.help) return options;
  // Comes after the return for help, which needs no file, and before settleOutput, which derives a
  // picture's default name from the input.
  if (options.input.empty()) throw UsageError("the input file is missing", subcommand);
  checkRanges(options);
  settleOutput(options);
  return options;
}

}  // namespace dft::kit
