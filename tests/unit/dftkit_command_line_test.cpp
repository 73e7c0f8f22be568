// dftkit's command line: what it accepts and how it refuses the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dftkit/cli/command_line.h"

namespace dft::kit {
using namespace dft::science;
namespace {

// Runs parseCommandLine on argument lists without a program name and checks either the Options it
// returns or the UsageError it throws. Accepted command lines are compared field by field, and
// refused ones go through a table that pairs each with a piece of its message. The remaining tests
// call the path helpers and usageText directly, since the parser's default output name and picture
// format follow the same rules. The wrapper takes a vector so that a test can write its arguments
// as a braced list of literals, whose characters outlive every call.
Options parse(const std::vector<std::string_view>& arguments) { return parseCommandLine(arguments); }

TEST(PlotCommandLineTest, Accepted) {
  // Without -o the output name comes from the input: the directory stays, .DAT gives way to .png,
  // and the format is Png to match.
  const Options spectrum = parse({"spectrum", "run/ESPECTRE.DAT"});
  EXPECT_EQ(spectrum.subcommand, Subcommand::Spectrum);
  EXPECT_EQ(spectrum.output, "run/ESPECTRE.png");
  EXPECT_EQ(spectrum.format, ImageFormat::Png);
  EXPECT_EQ(spectrum.top, DEFAULT_TOP);

  // Options may stand on either side of the input file, and a value may follow = or be the next
  // argument. The capitals in f.SVG still choose Svg, while the name itself is kept as typed.
  const Options phase = parse({"phase", "--invert-y", "FASE.DAT", "--period=11.21", "-o", "f.SVG"});
  EXPECT_EQ(phase.subcommand, Subcommand::Phase);
  EXPECT_EQ(phase.input, "FASE.DAT");
  EXPECT_EQ(phase.output, "f.SVG");
  EXPECT_EQ(phase.format, ImageFormat::Svg);
  EXPECT_EQ(phase.period, 11.21);
  EXPECT_TRUE(phase.invertY);

  // The bare -- ends the options, so the argument after it is taken as the input file although it
  // begins with a dash.
  const Options peaks = parse({"peaks", "--top", "3", "--", "-odd name"});
  EXPECT_EQ(peaks.input, "-odd name");
  EXPECT_EQ(peaks.top, 3u);
  EXPECT_EQ(parse({"spectrum", "E.DAT", "--output=x.pdf"}).format, ImageFormat::Pdf);

  const Options prewhiten = parse({"prewhiten", "D.DAT", "--fmax", "5", "--oversample=20", "--count", "3",
                                   "--format", "csv", "--residuals", "R.DAT", "--plot", "p.svg", "--snr", "5"});
  EXPECT_EQ(prewhiten.subcommand, Subcommand::Prewhiten);
  EXPECT_EQ(prewhiten.prewhiten.request.fmax, 5.0);
  // --fmin and --box are not given here, so 0.0 and 2.0 are the values a request has when nobody
  // sets them.
  EXPECT_EQ(prewhiten.prewhiten.request.fmin, 0.0);
  EXPECT_EQ(prewhiten.prewhiten.request.oversample, 20.0);
  EXPECT_EQ(prewhiten.prewhiten.request.count, 3u);
  EXPECT_EQ(prewhiten.prewhiten.request.snr, 5.0);
  EXPECT_EQ(prewhiten.prewhiten.request.box, 2.0);
  EXPECT_EQ(prewhiten.prewhiten.table, TableFormat::Csv);
  EXPECT_EQ(prewhiten.prewhiten.residuals, "R.DAT");
  // The plot's format comes from the ending of the --plot name and is held apart from the table's
  // --format: here p.svg gives Svg while the table stays Csv.
  EXPECT_EQ(prewhiten.prewhiten.plotFormat, ImageFormat::Svg);
  EXPECT_EQ(prewhiten.output, "");  // no picture of its own
  EXPECT_EQ(prewhiten.prewhiten.request.monteCarloRuns, 0u);  // no Monte-Carlo errors unless asked
  EXPECT_EQ(prewhiten.prewhiten.request.seed, 1u);
  const Options monteCarlo = parse({"prewhiten", "D.DAT", "--mc", "200", "--seed=42"});
  EXPECT_EQ(monteCarlo.prewhiten.request.monteCarloRuns, 200u);
  EXPECT_EQ(monteCarlo.prewhiten.request.seed, 42u);
  // The tables for a paper, and every column as the wide text table.
  struct TableCase {
    std::vector<std::string_view> arguments;
    TableFormat table;
  };
  // --columns all turns the text table into Wide, whether text was named or left as the default,
  // and compact leaves it Text.
  const TableCase tables[] = {
      {{"prewhiten", "D.DAT"}, TableFormat::Text},
      {{"prewhiten", "D.DAT", "--format", "latex"}, TableFormat::Latex},
      {{"prewhiten", "D.DAT", "--format=markdown"}, TableFormat::Markdown},
      {{"prewhiten", "D.DAT", "--columns", "all"}, TableFormat::Wide},
      {{"prewhiten", "D.DAT", "--format", "text", "--columns", "all"}, TableFormat::Wide},
      {{"prewhiten", "D.DAT", "--columns", "compact"}, TableFormat::Text},
  };
  for (const TableCase& c : tables) EXPECT_EQ(parse(c.arguments).prewhiten.table, c.table) << c.arguments.size();
  // The report: prewhiten's search and reading, its page named with -o.
  const Options report = parse({"report", "D.DAT", "--count", "2", "--time", "bjd", "-o", "r.html", "--magnitudes"});
  EXPECT_EQ(report.subcommand, Subcommand::Report);
  EXPECT_EQ(report.output, "r.html");
  // The report stores its search options in the same prewhiten.request that the prewhiten
  // subcommand fills.
  EXPECT_EQ(report.prewhiten.request.count, 2u);
  EXPECT_EQ(report.series.columns.time, "bjd");
  EXPECT_TRUE(report.magnitudes);

  // --help and --version are accepted with no subcommand, which then stays empty; an empty
  // argument list is refused instead.
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_FALSE(parse({"--help"}).subcommand);
  EXPECT_TRUE(parse({"--version"}).version);
  EXPECT_FALSE(parse({"--version"}).subcommand);
  EXPECT_FALSE(parse({"--version"}).help);
  // Help asked for after a subcommand keeps that subcommand and lifts the need for an input file,
  // which phase would otherwise insist on.
  const Options help = parse({"phase", "-h"});
  EXPECT_TRUE(help.help);
  EXPECT_EQ(help.subcommand, Subcommand::Phase);
}

TEST(PlotCommandLineTest, Refused) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Looked for anywhere in what(), so a row may give just the telling part, such as "not '2x'".
    const char* message;
    // The subcommand the error must carry. With nullopt the row leaves error.subcommand()
    // unchecked; it does not demand that it be empty.
    std::optional<Subcommand> helpFor;
  };
  // A missing value is reported under the long name, --output, even when -o was typed, but an
  // option the subcommand lacks is quoted as typed. Text that starts like a number (2x) and nan
  // are refused too, and --format takes names, not numbers. In the --fmin 2 --fmax 1 rows each
  // value is fine alone and only the pair is refused.
  const Case cases[] = {
      {{}, "a subcommand is needed", std::nullopt},
      {{"plot", "E.DAT"}, "unknown subcommand 'plot'", std::nullopt},
      {{"spectrum"}, "the input file is missing", Subcommand::Spectrum},
      {{"spectrum", "A.DAT", "B.DAT"}, "'B.DAT' is one too many", Subcommand::Spectrum},
      {{"spectrum", "E.DAT", "-o"}, "--output needs a value", Subcommand::Spectrum},
      {{"spectrum", "E.DAT", "-o", "e.jpg"}, "cannot tell the picture format of 'e.jpg'", Subcommand::Spectrum},
      {{"spectrum", "E.DAT", "--period", "3"}, "unknown option '--period' for spectrum", Subcommand::Spectrum},
      {{"peaks", "E.DAT", "-o", "x.png"}, "unknown option '-o' for peaks", Subcommand::Peaks},
      {{"peaks", "E.DAT", "--top", "0"}, "--top: needs a whole number of at least 1, not '0'", Subcommand::Peaks},
      {{"peaks", "E.DAT", "--top=2x"}, "not '2x'", Subcommand::Peaks},
      {{"phase", "F.DAT", "--period", "-1"}, "--period: needs a positive number of days, not '-1'", Subcommand::Phase},
      {{"phase", "F.DAT", "--period", "nan"}, "not 'nan'", Subcommand::Phase},
      {{"prewhiten", "D.DAT", "--oversample", "0.5"}, "--oversample: needs a number of at least 1, not '0.5'",
       Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--fmin", "2", "--fmax", "1"}, "--fmax must lie above --fmin", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--fmax", "0"}, "--fmax: needs a positive frequency, not '0'", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--count", "-3"}, "--count: needs a whole number of at least 1", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--format", "xml"}, "--format: needs text, csv, json, latex or markdown, not 'xml'", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--format", "2"}, "--format: needs text, csv, json, latex or markdown, not '2'", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--plot", "p.gif"}, "cannot tell the picture format of 'p.gif'", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--top", "3"}, "unknown option '--top' for prewhiten", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--mc", "1"}, "--mc: needs a whole number of at least 2", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--seed", "-1"}, "--seed: needs a whole number of at least 0, not '-1'", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--columns", "some"}, "--columns: needs all or compact, not 'some'", Subcommand::Prewhiten},
      {{"prewhiten", "D.DAT", "--format", "csv", "--columns", "all"}, "--columns all is for the text table",
       Subcommand::Prewhiten},
      {{"report", "D.DAT"}, "the report needs a name: give -o REPORT.html", Subcommand::Report},
      {{"report", "D.DAT", "-o", "r.html", "--format", "csv"}, "unknown option '--format' for report", Subcommand::Report},
      {{"report", "D.DAT", "-o", "r.html", "--fmin", "2", "--fmax", "1"}, "--fmax must lie above --fmin",
       Subcommand::Report},
  };
  for (const Case& c : cases) {
    // The arguments as one line, so that a failure shows which command line it came from.
    std::string joined;
    for (std::string_view argument : c.arguments) joined += std::string(argument) + ' ';
    try {
      // Must throw: reaching the next line is itself the failure. ADD_FAILURE does not stop the
      // test, so the remaining rows still run. An exception that is not a UsageError escapes this
      // handler and ends the test.
      parse(c.arguments);
      ADD_FAILURE() << joined << "was accepted";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << joined << "gave: " << error.what();
      if (c.helpFor) {
        EXPECT_EQ(error.subcommand(), c.helpFor) << joined;
      }
    }
  }
}

TEST(PlotCommandLineTest, FormatAndDefaultName) {
  EXPECT_EQ(formatFromPath("a/b.SVG"), ImageFormat::Svg);
  EXPECT_EQ(formatFromPath("b.png"), ImageFormat::Png);
  EXPECT_EQ(formatFromPath("b.Pdf"), ImageFormat::Pdf);
  EXPECT_EQ(formatFromPath("b.jpg"), std::nullopt);
  // Only the last path component counts, so the point in a directory name chooses no format.
  EXPECT_EQ(formatFromPath("dir.svg/b"), std::nullopt);
  // A name that is nothing but a point and letters has no extension.
  EXPECT_EQ(formatFromPath(".svg"), std::nullopt);
  EXPECT_EQ(defaultOutputPath("run/ESPECTRE.DAT"), "run/ESPECTRE.png");
  // With no extension in the last component, .png is added and the point in run.d is left alone.
  // In a.b.c below, only the last extension is replaced.
  EXPECT_EQ(defaultOutputPath("run.d/FASE"), "run.d/FASE.png");
  EXPECT_EQ(defaultOutputPath("a.b.c"), "a.b.png");
}

// Without a subcommand usageText gives the general text, which shows each subcommand checked here
// with its file argument; with one it gives that subcommand's options. The checks look for
// fragments, so the wording around them can change freely.
TEST(PlotCommandLineTest, EveryHelpTextNamesItsOptions) {
  EXPECT_NE(usageText(std::nullopt).find("spectrum FILE"), std::string::npos);
  EXPECT_NE(usageText(Subcommand::Phase).find("--invert-y"), std::string::npos);
  EXPECT_NE(usageText(Subcommand::Spectrum).find("-o, --output OUT"), std::string::npos);
  EXPECT_NE(usageText(Subcommand::Peaks).find("--top K"), std::string::npos);
  EXPECT_NE(usageText(std::nullopt).find("prewhiten DATA"), std::string::npos);
  // prewhiten names the approximation behind its false-alarm probability.
  EXPECT_NE(usageText(Subcommand::Prewhiten).find("Baluev's (2008) approximation"), std::string::npos);
  EXPECT_NE(usageText(Subcommand::Prewhiten).find("--residuals FILE"), std::string::npos);
}

}  // namespace
}  // namespace dft::kit
