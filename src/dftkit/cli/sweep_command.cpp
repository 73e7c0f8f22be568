/*
 * Runs one analysis from a command line instead of a dialogue: the arguments become SweepOptions,
 * the analysis fills a RunMemory and gives a period, and the result is printed as text, CSV or
 * JSON. Command-line mistakes travel as SweepUsageError and end in status 2 before any analysis
 * starts. The same RunMemory then serves the warning about time precision and the optional
 * folding, so both must follow the analysis.
 */
#include "dftkit/cli/sweep_command.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_cycle.h"
#include "dftkit/cli/command_line.h"
#include "analysis/phase_folding.h"
#include "dftkit/io/checked_number.h"
#include "dftkit/io/file_identity.h"
#include "dftkit/io/program_name.h"
#include "dftkit/report/csv_text.h"
#include "dftkit/report/json_text.h"
#include "dftkit/report/term_warnings.h"
#include "recordio/device_names.h"
#include "recordio/field_formatter.h"
#include "recordio/process_start.h"

namespace dft::kit {
namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FILE_FAILURE = 1;
constexpr int EXIT_USAGE = 2;
// The units consider the first 81 characters of a name.
constexpr std::size_t LONGEST_UNIT_NAME = 81;
// Without "TREBALLANT..." before it, the progress line goes to standard error
// from the first column.
constexpr ProgressPlace SWEEP_PROGRESS_PLACE{STDERR_FILENO, 1};

enum class ResultFormat { Text, Csv, Json };

// What parseSweep hands to the run. A count of 0 may be the default or the user's own answer, so
// the struct alone cannot tell whether the option was given; parseSweep asks the parser instead.
// An unset phase means that no folding is done.
struct SweepOptions {
  bool help = false;
  std::string data;
  std::int32_t observations = 0;
  std::int32_t frequencies = 0;
  std::string spectrum;
  std::optional<std::string> phase;
  ResultFormat format = ResultFormat::Text;
};

// Carries a refusal from parseSweep or checkUnitName up to runSweepCommand, which adds the
// program's name and the hint about --help. It does not derive from std::exception, so only a
// handler that names it, or a catch-all, takes it.
struct SweepUsageError {
  std::string message;
};

// A name reaches the dialogue's units as given only when they would neither
// trim it, cut it, take it for a device nor ask for another in its place.
void checkUnitName(const std::string& name, const char* what) {
  const std::string said = std::string(what) + " '" + name + "'";
  // Must come before the test of the first and last characters: an empty name also ends here, and
  // front() and back() need at least one character.
  if (name.find_first_not_of(' ') == std::string::npos) throw SweepUsageError{std::string(what) + " is blank"};
  if (name.front() == ' ' || name.back() == ' ') throw SweepUsageError{said + " begins or ends with a blank"};
  // The limit itself is allowed: 81 bytes pass and 82 are refused. size() counts bytes, so an
  // accented letter in UTF-8 takes more than one.
  if (name.size() > LONGEST_UNIT_NAME) {
    throw SweepUsageError{said + " is longer than 81 characters, the most the dialogue's files take; "
                                 "run from a nearer directory or through a shorter link"};
  }
  // deviceOf gets a copy, so the message below quotes the name as the user typed it whatever the
  // call does to its argument.
  std::string device = name;
  if (deviceOf(device) != DeviceKind::None) {
    throw SweepUsageError{said + " names a device to the dialogue; write ./" + name + " for a file of that name"};
  }
}

// The dialogue's counts as it reads them, 0 and negative ones too (its own
// answer to them stands), but nothing it could not hold.
CLI::Validator int32Check() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The number is parsed only to see whether it throws. The value is dropped, and CLI11
        // converts the text again when it stores the option.
        try {
          int32Number(text);
        } catch (const NumberTextError& error) {
          return error.what();
        }
        return "";
      },
      "");
}

// Checks go from cheap to specific: the parser's own refusals, then help, then what is missing,
// then the names, and last whether an output would overwrite the data. The needed options are not
// marked as required to CLI11, which would refuse a lone --help for lacking them.
SweepOptions parseSweep(std::span<const std::string_view> arguments) {
  SweepOptions options;
  CLI::App app{"", std::string(PROGRAM_NAME) + " sweep"};
  // Called without a name, this removes CLI11's built-in help flag. The one added next is then an
  // ordinary flag that sets a bool, and the caller prints its own text.
  app.set_help_flag();
  app.add_flag("-h,--help", options.help);
  app.add_option("DATA", options.data);
  app.add_option("--observations", options.observations)->check(int32Check());
  app.add_option("--frequencies", options.frequencies)->check(int32Check());
  app.add_option("-o,--output", options.spectrum);
  app.add_option("--phase", options.phase);
  CLI::Option* format = app.add_option("--format", options.format)
      ->transform(CLI::CheckedTransformer(std::map<std::string, ResultFormat>{
          {"text", ResultFormat::Text}, {"csv", ResultFormat::Csv}, {"json", ResultFormat::Json}}));
  takeOnlyNames(*format, {"text", "csv", "json"}, {"text", "csv", "json"});
  if (const std::optional<std::string> refusal = parseRefusal(app, arguments)) throw SweepUsageError{*refusal};
  // Returns before the checks for missing options, so --help works alone. The other fields may be
  // unset or unchecked, and the caller must look at help first.
  if (options.help) return options;
  if (options.data.empty()) throw SweepUsageError{"the data file is missing"};
  // Counts occurrences instead of testing for 0, because an explicit --observations 0 is let
  // through to the analysis.
  if (app.count("--observations") == 0) throw SweepUsageError{"--observations N is needed"};
  if (app.count("--frequencies") == 0) throw SweepUsageError{"--frequencies NF is needed"};
  if (options.spectrum.empty()) throw SweepUsageError{"-o SPECTRUM, the spectrum file to write, is needed"};
  checkUnitName(options.data, "the data file");
  checkUnitName(options.spectrum, "the spectrum file");
  if (options.phase) checkUnitName(*options.phase, "the phase file");
  // The dialogue's units take "-" as a file of that name, not standard input.
  const NamedFile inputs[] = {{"", options.data == "-" ? "./-" : options.data}};
  const NamedFile outputs[] = {{"-o", options.spectrum}, {"--phase", options.phase.value_or("")}};
  if (const std::optional<std::string> refusal = outputOverInput(inputs, outputs)) {
    throw SweepUsageError{*refusal + "; name another file"};
  }
  return options;
}

// A value in days with the three decimals the dialogue shows ("    .250"),
// here without the field's blanks and with a zero before the point ("0.250").
std::string daysText(float value) {
  std::string text = fixedPointText(value, 24, 3);
  text.erase(0, text.find_first_not_of(' '));
  if (text.front() == '.') text.insert(0, "0");
  // The sign case: "-.250" becomes "-0.250". JSON needs this digit, as its numbers may not begin
  // with a point, with or without a minus.
  if (text.rfind("-.", 0) == 0) text.insert(1, "0");
  return text;
}

// Builds the whole result as one string, so the caller writes it in a single step. The names are
// echoed as given; csvField and jsonText prepare them for their formats. An absent phase file is
// an empty field in CSV but null in JSON.
std::string resultText(const SweepOptions& options, const PeriodEstimate& estimate) {
  const std::string phase = options.phase ? *options.phase : "";
  switch (options.format) {
    case ResultFormat::Text:
      // The dialogue's own fields: "  11.210" and "    .250".
      return options.data + ": " + std::to_string(options.observations) + " observations, " +
             std::to_string(options.frequencies) + " trial frequencies, spectrum " + options.spectrum + "\n" +
             "period " + layoutRecord(VALUE_RECORD_LAYOUT, {estimate.bestPeriod, "d"}) + "\n" +
             "error  " + layoutRecord(VALUE_RECORD_LAYOUT, {estimate.periodError, "d"}) + "\n";
    case ResultFormat::Csv:
      return "data,observations,frequencies,spectrum,phase,period,error\n" + csvField(options.data) + "," +
             std::to_string(options.observations) + "," + std::to_string(options.frequencies) + "," +
             csvField(options.spectrum) + "," + csvField(phase) + "," + daysText(estimate.bestPeriod) + "," +
             daysText(estimate.periodError) + "\n";
    // The object is put together by hand so that the period and error keep the three decimals of
    // daysText: 11.210 stays 11.210, where a JSON library would print the float its own way.
    case ResultFormat::Json: {
      const nlohmann::json phaseName = options.phase ? nlohmann::json(*options.phase) : nlohmann::json(nullptr);
      return "{\"data\": " + jsonText(nlohmann::json(options.data)) + ", \"observations\": " +
             std::to_string(options.observations) + ", \"frequencies\": " + std::to_string(options.frequencies) +
             ", \"spectrum\": " + jsonText(nlohmann::json(options.spectrum)) + ", \"phase\": " + jsonText(phaseName) +
             ", \"period\": " + daysText(estimate.bestPeriod) + ", \"error\": " + daysText(estimate.periodError) +
             "}\n";
    }
  }
  // Reached only if format holds none of the three enumerators; each case above returns.
  return "";
}

// The dialogue holds its times as 32-bit floats: on standard error alone
// (its files stay the dialogue's to the byte), whether they can resolve the
// highest frequency it searched, N / (2 T).
void warnOfFloatTimes(const RunMemory& memory, std::int32_t observations) {
  const double span = static_cast<double>(memory.lastTime) - memory.firstTime;
  // Written as a negation so that NaN is turned away along with zero and negative spans. It also
  // keeps the division below from dividing by zero.
  if (!(span > 0)) return;
  // The larger magnitude matters because the gap between neighbouring floats grows with it: around
  // 2450000 they lie 0.25 apart, while around 100 they are less than 0.00001 apart.
  const double largest = std::max(std::abs(static_cast<double>(memory.firstTime)), std::abs(static_cast<double>(memory.lastTime)));
  // For 100 observations over 50 days the highest frequency is 100 / (2 * 50) = 1 cycle a day. The
  // span is a double, so the integer count is not divided as an integer.
  if (const std::optional<TermWarning> warning = floatTimesWarning(largest, observations / (2 * span))) {
    std::cerr << PROGRAM_NAME << ": warning (" << warningName(warning->kind) << "): " << warning->message << "\n";
  }
}

}  // namespace

// The literal is split before "ENCIES" because a hex escape takes in every hex digit that follows,
// and E is one; joined up, it would be read as part of the escape. The view refers to static
// storage, so it stays valid for the whole run.
std::string_view sweepUsage() {
  return "Usage: dftkit sweep DATA --observations N --frequencies NF -o SPECTRUM [--phase FILE]\n"
         "                   [--format text|csv|json]\n"
         "The dftperiod dialogue's analysis as one command: the spectrum file of NF trial\n"
         "frequencies for the first N observations of DATA, the period of the strongest\n"
         "power and its error in days, and with --phase the observations folded on that\n"
         "period. The files are those the dialogue writes for the same answers, to the\n"
         "byte; the names are taken in full (up to 81 characters), not cut to 12.\n"
         "\n"
         "  --observations N   the observations to use (the dialogue's NUMERO DE DADES)\n"
         "  --frequencies NF   the trial frequencies (INDICAR EL N\xC2\xBA DE FREQ\xC3\x9C" "ENCIES)\n"
         "  -o, --output FILE  the spectrum file to write\n"
         "  --phase FILE       also write the phase file\n"
         "  --format F         text (default), csv or json\n"
         "  -h, --help         this text\n"
         "\n"
         "A failure ends the run with the dialogue's report on standard error and its\n"
         "exit status (1 for a file, value or math-function error; 129, 131, 132 for an\n"
         "invalid operation, a division by zero, an overflow); 2 for a command line\n"
         "dftkit cannot run. DFTPERIOD_THREADS sets the sweep's threads, as for dftperiod.\n"
         "The dialogue holds times as 32-bit floats: when they are too large to resolve\n"
         "the frequencies it searches (BJD times, say), a float-times warning on standard\n"
         "error says so; write the times from an epoch.\n";
}

int runSweepCommand(std::span<const std::string_view> arguments, bool outputClosed) {
  SweepOptions options;
  try {
    options = parseSweep(arguments);
  } catch (const SweepUsageError& error) {
    std::cerr << PROGRAM_NAME << ": " << error.message << "\nTry '" << PROGRAM_NAME << " sweep --help'.\n";
    return EXIT_USAGE;
  }
  if (options.help) {
    // The flush makes a failed write show in the stream's state before the next line tests it.
    std::cout << sweepUsage() << std::flush;
    return std::cout ? EXIT_DONE : EXIT_FILE_FAILURE;
  }
  // Placed after help and before prepareProcess, so a run whose result could not be printed stops
  // before the analysis begins.
  if (outputClosed) {
    std::cerr << PROGRAM_NAME << ": standard output is closed: the result has nowhere to go\n";
    return EXIT_FILE_FAILURE;
  }
  // From here on the run is the dialogue's: its exit sequence closes every
  // unit at any ending, and a termination signal ends it between two records.
  prepareProcess();
  RunMemory memory;
  const PeriodEstimate estimate = analyseSeries(memory, options.data, options.observations, options.spectrum,
                                                options.frequencies, SWEEP_PROGRESS_PLACE);
  // The period is shown before the folding, as the dialogue shows it.
  std::cout << resultText(options, estimate) << std::flush;
  warnOfFloatTimes(memory, options.observations);
  const int writeError = errno;
  // Folding reads the data's name and the memory left by the analysis, and uses the unrounded
  // period, not the three decimals printed. It goes ahead even if the printing failed.
  if (options.phase) foldByPeriod(memory, options.data, options.observations, estimate.bestPeriod, *options.phase);
  // The stream keeps its failed state, so this late test still sees an error from the write made
  // before the folding.
  if (std::cout) return EXIT_DONE;
  std::cerr << PROGRAM_NAME << ": cannot write the result to standard output: " << std::strerror(writeError) << "\n";
  return EXIT_FILE_FAILURE;
}

}  // namespace dft::kit
