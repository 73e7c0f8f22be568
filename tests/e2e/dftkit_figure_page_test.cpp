// Pictures for a paper: the page size, resolution and text asked for reach
// the file as its pixels (PNG), its page (PDF) and its width and height (SVG).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dftkit_run.h"
#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

using e2e::dftkit;

// A spectrum of 400 frequencies from 0.01 to 0.808 c/d with one peak, in the dialogue's layout.
std::string smallSpectrum() {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    const double frequency = 0.01 + 0.002 * i;
    const double power = 0.001 + 0.05 * std::exp(-std::pow((frequency - 0.1) / 0.004, 2));
    char record[80];
    std::snprintf(record, sizeof record, "%16.6E%16.6f%16.6E%16.6E\r\n", frequency, 1 / frequency, power, 0.02);
    text += record;
  }
  return text;
}

// 150 observations of a 0.37-day sinusoid over 30 nights, as time and value.
std::string smallSeries() {
  std::string text;
  for (int j = 0; j < 150; ++j) {
    const double time = 0.13 * j + 0.4 * (j / 5);
    char record[64];
    std::snprintf(record, sizeof record, "%.5f %.5f\n", time,
                  10 + 0.3 * std::sin(2 * M_PI * time / 0.37) + 0.01 * std::cos(5.1 * j));
    text += record;
  }
  return text;
}

// The width and height of a PNG: its header chunk, big-endian, after the signature.
std::pair<long, long> pngSize(const std::string& bytes) {
  const auto word = [&](std::size_t at) {
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes.at(at + i));
    return value;
  };
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  return {word(16), word(20)};
}

// The page of a one-page PDF in points, from its /MediaBox [0 0 W H].
std::pair<double, double> pdfPage(const std::string& bytes) {
  const std::size_t box = bytes.find("/MediaBox");
  if (box == std::string::npos) return {-1, -1};
  double left = 0, bottom = 0, width = -1, height = -1;
  std::sscanf(bytes.c_str() + box, "/MediaBox [ %lf %lf %lf %lf", &left, &bottom, &width, &height);
  return {width - left, height - bottom};
}

// The svg element's width="Wpt" height="Hpt".
std::pair<double, double> svgSize(const std::string& bytes) {
  const auto attribute = [&](const std::string& name) {
    const std::size_t at = bytes.find(" " + name + "=\"", bytes.find("<svg"));
    return at == std::string::npos ? -1.0 : std::atof(bytes.c_str() + at + name.size() + 3);
  };
  EXPECT_NE(bytes.find("width=\"" ), std::string::npos);
  return {attribute("width"), attribute("height")};
}

struct PageCase {
  const char* what;
  std::vector<std::string> arguments;  ///< the subcommand and its options, the picture named OUT.*
  const char* picture;
  double width, height;  ///< pixels for PNG, points for PDF and SVG
};

TEST(DftkitFigurePageTest, ThePageAskedForIsThePicturesSize) {
  const PageCase cases[] = {
      {"spectrum's own page, PNG", {"spectrum", "S.DAT"}, "OUT.png", 900, 600},
      {"spectrum's own page, PDF", {"spectrum", "S.DAT"}, "OUT.pdf", 900, 600},
      {"a column in cm at 300 dpi", {"spectrum", "S.DAT", "--size", "8.8cm,6cm", "--dpi", "300"}, "OUT.png", 1039, 709},
      {"a column in cm, PDF", {"spectrum", "S.DAT", "--size", "8.8cm,6cm", "--font-size", "8"}, "OUT.pdf", 249.449,
       170.079},
      {"a column in cm, SVG", {"spectrum", "S.DAT", "--size", "8.8cm,6cm"}, "OUT.svg", 249.449, 170.079},
      {"inches without a unit, 72 dpi", {"spectrum", "S.DAT", "--size", "7,5"}, "OUT.png", 504, 360},
      {"inches by name, 150 dpi", {"phase", "D.DAT", "--period", "0.37", "--size", "7in,4in", "--dpi", "150"},
       "OUT.png", 1050, 600},
      {"the phase diagram, PDF", {"phase", "D.DAT", "--period", "0.37", "--size", "17cm,10cm"}, "OUT.pdf", 481.89,
       283.465},
      {"prewhiten's own page", {"prewhiten", "D.DAT", "--count", "1"}, "OUT.pdf", 900, 1180},
      {"prewhiten's picture, 200 dpi", {"prewhiten", "D.DAT", "--count", "1", "--size", "3.5,5", "--dpi", "200"},
       "OUT.png", 700, 1000},
      {"prewhiten's picture, SVG", {"prewhiten", "D.DAT", "--count", "1", "--size", "18cm,24cm", "--font-size", "9"},
       "OUT.svg", 510.236, 680.315},
  };
  for (const PageCase& c : cases) {
    e2e::ScratchDir scratch;
    scratch.writeFile("S.DAT", smallSpectrum());
    scratch.writeFile("D.DAT", smallSeries());
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(arguments[0] == "prewhiten" ? "--plot" : "-o");
    arguments.push_back(c.picture);
    const RunResult outcome = dftkit(scratch, arguments);
    ASSERT_TRUE(exitedWith(outcome, 0)) << c.what << ": " << outcome.err;
    ASSERT_TRUE(scratch.exists(c.picture)) << c.what;
    const std::string bytes = scratch.readFile(c.picture);
    const std::string name = c.picture;
    std::pair<double, double> size;
    if (name.ends_with(".png")) size = pngSize(bytes);
    if (name.ends_with(".pdf")) size = pdfPage(bytes);
    if (name.ends_with(".svg")) size = svgSize(bytes);
    EXPECT_NEAR(size.first, c.width, 0.01) << c.what;
    EXPECT_NEAR(size.second, c.height, 0.01) << c.what;
  }
}

TEST(DftkitFigurePageTest, TheTitleAskedForReplacesTheFileName) {
  e2e::ScratchDir scratch;
  scratch.writeFile("D.DAT", smallSeries());
  // Cairo's PDF keeps a text's glyphs, not its letters; the SVG's are glyph
  // uses too, so the title is told by the count of glyphs drawn.
  const auto glyphUses = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments{"phase", "D.DAT", "--period", "0.37", "-o", "p.svg"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    EXPECT_TRUE(exitedWith(dftkit(scratch, arguments), 0));
    const std::string svg = scratch.readFile("p.svg");
    std::size_t uses = 0;
    for (std::size_t at = svg.find("<use"); at != std::string::npos; at = svg.find("<use", at + 1)) ++uses;
    return uses;
  };
  const std::size_t own = glyphUses({});
  const std::size_t none = glyphUses({"--title", ""});
  const std::size_t short_ = glyphUses({"--title", "V1"});
  // The own title is "D.DAT: folded on a period of 0.37 d (2.7027 c/d)": 48 glyphs, its spaces among them.
  EXPECT_EQ(own - none, 48u);
  EXPECT_EQ(short_ - none, 2u);
}

// Two sinusoids, 0.37 d and 0.23 d, over 30 nights.
std::string twoTermSeries() {
  std::string text;
  for (int j = 0; j < 300; ++j) {
    const double time = 0.065 * j + 0.4 * (j / 10);
    char record[64];
    std::snprintf(record, sizeof record, "%.5f %.5f\n", time,
                  10 + 0.3 * std::sin(2 * M_PI * time / 0.37) + 0.15 * std::sin(2 * M_PI * time / 0.23) +
                      0.01 * std::cos(5.1 * j));
    text += record;
  }
  return text;
}

// --fold all gives each term a fold: the own page grows by 375 pt a term
// after the first, a page of a size asked for keeps it.
TEST(DftkitFigurePageTest, AFoldForEveryTermGrowsTheOwnPage) {
  struct Case {
    std::vector<std::string> options;
    double height;
  };
  const Case cases[] = {
      {{}, 1180},
      {{"--fold", "first"}, 1180},
      {{"--fold", "all"}, 1555},
      {{"--fold", "all", "--size", "7,10"}, 720},
      {{"--fold", "all", "--size", "7,7"}, 504},  // the second fold left out, and said so
  };
  for (const Case& c : cases) {
    e2e::ScratchDir scratch;
    scratch.writeFile("D.DAT", twoTermSeries());
    std::vector<std::string> arguments{"prewhiten", "D.DAT", "--count", "2", "--format", "csv", "--plot", "p.pdf"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult outcome = dftkit(scratch, arguments);
    ASSERT_TRUE(exitedWith(outcome, 0)) << outcome.err;
    // Two terms found, so that the fold of each is drawn.
    std::size_t rows = 0;
    for (std::size_t at = outcome.out.find("\nf"); at != std::string::npos; at = outcome.out.find("\nf", at + 1)) ++rows;
    ASSERT_EQ(rows, 2u) << outcome.out;
    EXPECT_NEAR(pdfPage(scratch.readFile("p.pdf")).second, c.height, 0.01) << c.options.size();
  }
  e2e::ScratchDir scratch;
  scratch.writeFile("D.DAT", twoTermSeries());
  const RunResult refused = dftkit(scratch, {"prewhiten", "D.DAT", "--fold", "some", "--plot", "p.pdf"});
  EXPECT_TRUE(exitedWith(refused, 2));
  EXPECT_EQ(refused.err, "dftkit: --fold: needs first or all, not 'some'\nTry 'dftkit prewhiten --help'.\n");
}

// spectrum draws amplitude's table as it draws the dialogue's spectrum file:
// with its window panel when the table has one, the amplitude's panel alone when not.
TEST(DftkitFigurePageTest, SpectrumDrawsAnAmplitudeTable) {
  e2e::ScratchDir scratch;
  scratch.writeFile("D.DAT", smallSeries());
  for (const bool window : {true, false}) {
    std::vector<std::string> amplitude{"amplitude", "D.DAT", "--fmax", "5", "-o", "A.TXT"};
    if (window) amplitude.push_back("--window");
    ASSERT_TRUE(exitedWith(dftkit(scratch, amplitude), 0));
    const RunResult drawn = dftkit(scratch, {"spectrum", "A.TXT", "-o", "a.png"});
    EXPECT_TRUE(exitedWith(drawn, 0)) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    EXPECT_EQ(pngSize(scratch.readFile("a.png")), (std::pair<long, long>{900, 600}));
  }
  scratch.writeFile("B.TXT", "# frequency amplitude\n0 1\n0.1 x\n");
  const RunResult refused = dftkit(scratch, {"spectrum", "B.TXT", "-o", "b.png"});
  EXPECT_TRUE(exitedWith(refused, 1));
  EXPECT_EQ(refused.err, "dftkit: B.TXT, line 3: needs 2 numbers, frequency and amplitude\n");
  EXPECT_FALSE(scratch.exists("b.png"));
}

struct RefusalCase {
  std::vector<std::string> arguments;
  const char* message;
};

TEST(DftkitFigurePageTest, PagesThatCannotBeDrawnAreRefusedBeforeAnyWork) {
  const RefusalCase cases[] = {
      {{"--size", "8.8cm"}, "--size: needs W,H: two positive numbers in inches, or each with in or cm (8.8cm,6cm), not '8.8cm'"},
      {{"--size", "0,3"}, "--size: needs W,H: two positive numbers in inches, or each with in or cm (8.8cm,6cm), not '0,3'"},
      {{"--size", "3,4mm"}, "--size: needs W,H: two positive numbers in inches, or each with in or cm (8.8cm,6cm), not '3,4mm'"},
      {{"--size", "-3,4"}, "--size: needs W,H: two positive numbers in inches, or each with in or cm (8.8cm,6cm), not '-3,4'"},
      {{"--size", "3,4,5"}, "--size: needs W,H: two positive numbers in inches, or each with in or cm (8.8cm,6cm), not '3,4,5'"},
      {{"--size", "nan,4"}, "--size: needs W,H: two positive numbers in inches, or each with in or cm (8.8cm,6cm), not 'nan,4'"},
      {{"--dpi", "0"}, "--dpi: needs a positive number of pixels per inch, not '0'"},
      {{"--dpi", "inf"}, "--dpi: needs a positive number of pixels per inch, not 'inf'"},
      {{"--font-size", "3"}, "--font-size: needs a size of at least 4 points, not '3'"},
      {{"--size", "1,1"},
       "a page of 1 x 1 in leaves room only for 2.925 pt text, too small to read; give a larger --size"},
      {{"--size", "3.5,2", "--font-size", "40"},
       "a page of 3.5 x 2 in leaves no room for the panels beside 40 pt text; it needs at least 13.68 x 10.26 in, "
       "or a smaller --font-size"},
      {{"--size", "40,40", "--dpi", "1000"}, "the picture would be 40000 x 40000 pixels; each side needs 1 to 20000"},
      {{"--plot-fmin", "-1"}, "--plot-fmin: needs a frequency of at least 0, not '-1'"},
      {{"--plot-fmax", "0"}, "--plot-fmax: needs a positive frequency, not '0'"},
      {{"--plot-fmin", "0.5", "--plot-fmax", "0.4"}, "--plot-fmax must lie above --plot-fmin"},
      {{"--plot-fmin", "0.5", "--plot-fmax", "0.5"}, "--plot-fmax must lie above --plot-fmin"},
      {{"--unit", ""}, "--unit: needs a unit's name, as \"e-/s\""},
  };
  for (const RefusalCase& c : cases) {
    e2e::ScratchDir scratch;
    scratch.writeFile("S.DAT", smallSpectrum());
    std::vector<std::string> arguments{"spectrum", "S.DAT", "-o", "OUT.png"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult outcome = dftkit(scratch, arguments);
    EXPECT_TRUE(exitedWith(outcome, 2)) << c.message;
    EXPECT_EQ(outcome.err, std::string("dftkit: ") + c.message + "\nTry 'dftkit spectrum --help'.\n");
    EXPECT_FALSE(scratch.exists("OUT.png")) << c.message;
  }
  // Prewhiten refuses its picture's page before the search.
  e2e::ScratchDir scratch;
  scratch.writeFile("D.DAT", smallSeries());
  const RunResult prewhiten = dftkit(scratch, {"prewhiten", "D.DAT", "--plot", "p.png", "--size", "1,1"});
  EXPECT_TRUE(exitedWith(prewhiten, 2));
  EXPECT_EQ(prewhiten.out, "");
  EXPECT_FALSE(scratch.exists("p.png"));
}

}  // namespace
