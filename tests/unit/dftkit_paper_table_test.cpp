// Tables for a paper: value(error) rounded to the error's digits, the FAP
// past a double's range from its logarithm, the compact text table's width
// and quoted error, LaTeX by its structure (and by pdflatex where Debian's
// texlive is installed), and Markdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/number_text.h"
#include "dftkit/report/paper_table.h"
#include "dftkit/report/recommended_error.h"
#include "dftkit/report/term_tables.h"
#include "dftkit/report/value_error_text.h"
#include "dftkit/science/significance.h"
#include "scratch_dir.h"
#include "synthetic_series.h"

namespace dft::kit {
namespace {

using dft::testing::defaultSettings;
using dft::testing::nightlyTimes;
using dft::testing::synthetic;

// Checks the texts of a paper's tables from the single number up to the whole table. The first
// tests pin the rounding of a value to its error and the writing of a false alarm probability too
// small for a double. The later ones run a real prewhitening through threeTerms, whose fixed seed
// gives the same data on each call, and take the compact, LaTeX and Markdown tables apart line by
// line with linesOf.
TEST(ValueWithErrorTest, RoundedToTheErrorsDigits) {
  struct Case {
    const char* corner;
    double value, error;
    const char* text;
  };
  // The error's first two digits decide: below 30 both are kept, from 30 only one, and the value
  // stops at the same decimal place. 0.000123 gives 12 and five decimals, 1.23457(12); 45 gives 5
  // in the tens, 1230(50), where rounding half to even would give 40. 0.0296 rounds to 30 and so
  // keeps one digit, 0.03, while 0.0996 carries to 0.10 and has two again. An error that is zero,
  // negative, subnormal or not finite is left out.
  const Case cases[] = {
      {"two digits under 30", 1.2345678, 0.000123, "1.23457(12)"},
      {"one digit from 30", 1.2345678, 0.00045, "1.2346(5)"},
      {"29 keeps two", 1.0, 0.0294, "1.000(29)"},
      {"29.6 rounds to 30: one digit, of the error itself", 1.0, 0.0296, "1.00(3)"},
      {"a half rounds away from zero", 1.0, 0.0195, "1.000(20)"},
      {"99.6 carries to a new power: 0.10, two digits", 0.5, 0.0996, "0.50(10)"},
      {"the value's carry adds a digit", 0.999996, 0.00012, "1.00000(12)"},
      {"a negative value", -3.14159, 0.0012, "-3.1416(12)"},
      {"a frequency to 1e-7", 5.2172737123, 1.23e-6, "5.2172737(12)"},
      {"an error of units", 123.456, 1.5, "123.5(15)"},
      {"one digit of units", 123.456, 5.0, "123(5)"},
      {"an error of tens: zeros shown", 12345.6, 123, "12350(120)"},
      {"one digit of tens", 1234.5, 45, "1230(50)"},
      {"no error: the value alone", 2.5, 0, "2.5"},
      {"a NaN error: the value alone", 2.5, std::nan(""), "2.5"},
      {"an infinite error: the value alone", 2.5, INFINITY, "2.5"},
      {"a subnormal error: the value alone", 2.5, 4e-320, "2.5"},
      {"a negative error: the value alone", 2.5, -0.1, "2.5"},
      {"no value", std::nan(""), 0.1, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueWithError(c.value, c.error), c.text) << c.corner;
}

TEST(ValueWithErrorTest, HeaderExamples) {
  EXPECT_EQ(valueWithError(1.2345678, 0.000123), "1.23457(12)");
  EXPECT_EQ(valueWithError(1.2345678, 0.00045), "1.2346(5)");
  EXPECT_EQ(valueWithError(0.5, 0.0996), "0.50(10)");
  EXPECT_EQ(valueWithError(12345.6, 123), "12350(120)");
  // The same rounding for tables that give value and error in separate columns; an error of zero
  // becomes "-" there.
  EXPECT_EQ(valueToError(1.2345678, 0.000123), "1.23457");
  EXPECT_EQ(roundedError(0.000123), "0.00012");
  EXPECT_EQ(roundedError(0.0996), "0.10");
  EXPECT_EQ(roundedError(0), "-");
}

TEST(FapTextTest, FromItsLogarithmWhereItUnderflows) {
  struct Case {
    const char* corner;
    double fap, log10Fap;
    const char* text;
  };
  // Below the doubles the text comes from the logarithm split at its floor: -412.3 is -413 + 0.7,
  // and 10^0.7 = 5.01 gives 5.0e-413. For -412.001 the mantissa 9.98 would print as 10.0, so it
  // carries to 1.0e-412. An infinite logarithm leaves only "0".
  const Case cases[] = {
      {"a chance", 0.0123, std::log10(0.0123), "0.012"},
      {"certain noise", 1, 0, "1"},
      {"small, still a double", 1.2e-5, std::log10(1.2e-5), "1.2e-05"},
      {"below the doubles", 0, -412.3, "5.0e-413"},
      {"a mantissa that rounds to 10", 0, -412.001, "1.0e-412"},
      {"just below the doubles", 0, -324.5, "3.2e-325"},
      {"nothing known", 0, -INFINITY, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(fapText(c.fap, c.log10Fap), c.text) << c.corner;
}

// The logarithm follows one law across the point where the FAP itself
// underflows: for a high peak log10 FAP = (ln(1 + W sqrt(z)) - z) / ln 10.
TEST(FapTextTest, LogarithmContinuesPastTheUnderflow) {
  const std::size_t observations = 1000;
  const double variance = 1, width = 500;
  bool sawUnderflow = false, sawDouble = false;
  // At z = 600 the logarithm is about -256, at z = 800 about -343, so the loop passes the smallest
  // double, near 1e-324, on its way.
  for (double power = 600; power <= 800; power += 5) {
    // Turns z = N A^2 / (4 variance) round, since the functions take an amplitude and not z.
    const double amplitude = std::sqrt(4 * variance * power / observations);
    const double fap = science::falseAlarmProbability(amplitude, observations, variance, width);
    const double logarithm = science::log10FalseAlarmProbability(amplitude, observations, variance, width);
    const double law = (std::log1p(width * std::sqrt(power)) - power) / std::log(10.0);
    EXPECT_NEAR(logarithm, law, 1e-9 * std::abs(law)) << "z = " << power;
    if (fap == 0) sawUnderflow = true;
    if (fap > 0) sawDouble = true;
  }
  EXPECT_TRUE(sawUnderflow && sawDouble);  // both sides of the boundary were crossed
}

// Three terms on nightly data, as a small campaign gives them.
struct ThreeTerms {
  science::DataSeries series;
  science::PrewhitenSettings settings;
  science::Prewhitening result;
  SeriesReport input;
  PrewhitenRun run() const { return PrewhitenRun{input, series, result, settings}; }
};

ThreeTerms threeTerms(std::size_t monteCarloRuns) {
  std::mt19937_64 random(5);
  ThreeTerms made;
  // One generator serves the times first and the series after them, so an extra draw in between
  // would change the data of each test that uses it.
  made.series = synthetic(nightlyTimes(random, 300), {{0.8131, 0.3, 0.1}, {1.4417, 0.12, 0.6}, {2.2519, 0.06, 0.3}},
                          0.02, random);
  made.settings = defaultSettings(made.series);
  made.settings.count = 3;
  made.settings.monteCarloRuns = monteCarloRuns;
  made.result = science::prewhiten(made.series, made.settings);
  made.input.name = "star_1.dat";
  made.input.used = made.series.times.size();
  return made;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A final line end adds no empty entry, but empty lines inside the text are kept; the Markdown
  // test relies on both.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(CompactTableTest, NarrowerThanAHundredColumnsWithTheQuotedErrorNamed) {
  // Without Monte Carlo runs the corrected error is the one recommended, with them the scatter of
  // the runs; both must be named under the table.
  for (std::size_t runs : {std::size_t{0}, std::size_t{20}}) {
    const ThreeTerms made = threeTerms(runs);
    ASSERT_EQ(made.result.found.size(), 3u);
    const std::string table = compactTable(made.run());
    const std::vector<std::string> lines = linesOf(table);
    std::size_t titles = 0;
    while (titles < lines.size() && !lines[titles].starts_with("  #")) ++titles;
    // Makes sure that the three term lines after the titles exist before they are indexed.
    ASSERT_LT(titles + 3, lines.size()) << table;
    EXPECT_EQ(lines[titles],
              "  #   frequency  sigma_f      period  amplitude  sigma_A  phase sigma_ph    S/N      FAP  mark");
    // The heading, the titles and the terms: all under 100 columns.
    for (std::size_t i = 0; i <= titles + 3; ++i) EXPECT_LT(lines[i].size(), COMPACT_TABLE_WIDTH) << lines[i];
    const ErrorKind kind = runs > 0 ? ErrorKind::MonteCarlo : ErrorKind::Corrected;
    EXPECT_EQ(recommendedError(made.result), kind);
    EXPECT_NE(table.find(runs > 0 ? "\nerrors quoted: _mc, the scatter of " : "\nerrors quoted: _corr, "),
              std::string::npos)
        << table;
    // The sigma_f column is that error, not another of the four.
    for (std::size_t k = 0; k < 3; ++k) {
      std::istringstream fields(lines[titles + 1 + k]);
      std::string name, frequency, sigmaF;
      fields >> name >> frequency >> sigmaF;
      EXPECT_EQ(name, "f" + std::to_string(k + 1));
      // Formatting the expected error in the column's own "%.1e" makes this an exact comparison of
      // texts.
      EXPECT_EQ(sigmaF, printfText("%.1e", errorOf(made.result.found[k], kind).frequency)) << lines[titles + 1 + k];
    }
  }
}

TEST(PaperTableTest, LatexByItsStructure) {
  const ThreeTerms made = threeTerms(0);
  const std::string latex = latexTable(made.input.name, made.result);
  const std::vector<std::string> lines = linesOf(latex);
  ASSERT_GE(lines.size(), 10u) << latex;
  EXPECT_EQ(lines[0], "% star_1.dat: 3 frequencies by prewhitening");
  EXPECT_EQ(lines[1], "\\begin{tabular}{lrrrrrrl}");
  EXPECT_EQ(lines.back(), "\\end{tabular}");
  std::size_t rows = 0, rules = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == "\\hline") ++rules;
    // Only table rows end in two backslashes; the rules, the environment's lines and the note on
    // errors are passed over, which is why four rows are expected below.
    if (!line.ends_with("\\\\")) continue;
    ++rows;
    // Eight cells; every '&', '_', '%' and '#' of a cell escaped or in math mode.
    std::size_t separators = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at] == '&' && (at == 0 || line[at - 1] != '\\')) ++separators;
      if ((line[at] == '%' || line[at] == '#') && (at == 0 || line[at - 1] != '\\')) ADD_FAILURE() << line;
    }
    // Seven unescaped '&' separate eight cells, as many as the column letters in {lrrrrrrl}; one
    // more would stop LaTeX with an error.
    EXPECT_EQ(separators, 7u) << line;
  }
  EXPECT_EQ(rows, 4u) << latex;   // the header and three terms
  EXPECT_EQ(rules, 3u) << latex;  // above and below the header, under the terms
  EXPECT_NE(latex.find("$f_{1}$ & $0.8131"), std::string::npos) << latex;
  EXPECT_NE(latex.find("\\multicolumn{8}{l}{errors quoted: \\_corr, "), std::string::npos) << latex;
  EXPECT_NE(latex.find("\\times10^{-"), std::string::npos) << latex;  // the FAPs in powers of ten
}

// Compiled by pdflatex where Debian's texlive is installed.
class LatexCompileTest : public dft::testing::ScratchDirTest {};

TEST_F(LatexCompileTest, LatexCompiles) {
  if (std::system("command -v pdflatex >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdflatex is not installed (texlive)";
  const ThreeTerms made = threeTerms(0);
  // The name holds three characters special to LaTeX, so a missing escape in typeset text can show
  // here.
  writeFile("t.tex", "\\documentclass{article}\n\\begin{document}\n" + latexTable("odd_name & 50%", made.result) +
                         "\\end{document}\n");
  // Nonstop mode keeps pdflatex from waiting for input, and halt-on-error turns the first error
  // into a failing exit status.
  EXPECT_EQ(std::system("pdflatex -interaction=nonstopmode -halt-on-error t.tex >/dev/null 2>&1"), 0);
  EXPECT_TRUE(std::filesystem::exists("t.pdf"));
}

TEST(PaperTableTest, MarkdownHasAColumnPerTitle) {
  const ThreeTerms made = threeTerms(0);
  const std::vector<std::string> lines = linesOf(markdownTable(made.input.name, made.result));
  // Titles, alignment row, three terms, an empty line and the note make seven.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "| name | f (c/d) | P (d) | A | phase | S/N | FAP | mark |");
  EXPECT_EQ(lines[1], "|:---|---:|---:|---:|---:|---:|---:|:---|");
  for (std::size_t i = 2; i < 5; ++i) {
    // Nine bars enclose eight cells.
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '|'), 9) << lines[i];
    EXPECT_TRUE(lines[i].starts_with("| f" + std::to_string(i - 1) + " | ")) << lines[i];
  }
  // Without the empty line Markdown would take the note for another row of the table.
  EXPECT_EQ(lines[5], "");
  EXPECT_TRUE(lines[6].starts_with("star_1.dat: errors quoted: _corr")) << lines[6];
}

TEST(PaperTableTest, LatexEscapes) {
  EXPECT_EQ(latexEscaped("a_b & 50%"), "a\\_b \\& 50\\%");
  EXPECT_EQ(latexEscaped("#{x}$"), "\\#\\{x\\}\\$");
  // The braces end each command, so that a letter after it is not read as part of its name. They
  // must not be escaped in turn, so the replacement has to go over the text once.
  EXPECT_EQ(latexEscaped("~^\\"), "\\textasciitilde{}\\textasciicircum{}\\textbackslash{}");
}

}  // namespace
}  // namespace dft::kit
