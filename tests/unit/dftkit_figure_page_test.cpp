// The page a picture is drawn on: sizes read from the command line, and the
// drawing units they give.
#include <gtest/gtest.h>

#include "dftkit/draw/figure_page.h"
#include "dftkit/draw/picture.h"

namespace dft::kit {
namespace {

// Follows a figure's options to the numbers it is drawn with: a size given as text becomes inches,
// pageGeometry turns the options into a surface, a scale and a page in drawing units, and
// plotRange settles the frequencies shown. Each test runs a table of cases through one function
// and labels a failure with the row's text.
TEST(FigurePageTest, SizesInInchesOrCentimetres) {
  struct Case {
    const char* text;
    bool taken;
    double width, height;  ///< inches
  };
  // Each side carries its own unit and a bare number means inches, so 3.5in,6cm mixes the two. A
  // missing side, a zero, a space, an unknown or capitalised unit and a number too large for a
  // double are all refused.
  const Case cases[] = {
      {"8.8cm,6cm", true, 8.8 / 2.54, 6 / 2.54}, {"3.5,2.4", true, 3.5, 2.4}, {"3.5in,6cm", true, 3.5, 6 / 2.54},
      {"7in,5in", true, 7, 5},                   {"8.8cm", false, 0, 0},      {"3,", false, 0, 0},
      {",3", false, 0, 0},                       {"0,3", false, 0, 0},        {"3,4mm", false, 0, 0},
      {"3 ,4", false, 0, 0},                     {"3,4CM", false, 0, 0},      {"1e400,2", false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto size = parseFigureSize(c.text);
    ASSERT_EQ(size.has_value(), c.taken) << c.text;
    if (!size) continue;
    EXPECT_DOUBLE_EQ(size->first, c.width) << c.text;
    EXPECT_DOUBLE_EQ(size->second, c.height) << c.text;
  }
}

TEST(FigurePageTest, GeometryOfThePageAskedFor) {
  struct Case {
    const char* what;
    FigureOptions options;
    ImageFormat format;
    double surfaceWidth, surfaceHeight, scale, width, height;
  };
  // In every row the page in units is the surface before rounding, divided by the scale. For the
  // last row 3.2 inches at 72 per inch is 230.4, and 230.4 / 0.5 = 460.8 units, while the PNG
  // surface is rounded to 230 pixels. At 300 dpi the surface is 900 * 300 / 72 = 3750 pixels.
  const Case cases[] = {
      // Exactly the own page: the default picture keeps its bytes.
      {"own page, PNG", {}, ImageFormat::Png, 900, 600, 1, 900, 600},
      {"own page, PDF", {}, ImageFormat::Pdf, 900, 600, 1, 900, 600},
      {"300 dpi of the own page", {.dpi = 300}, ImageFormat::Png, 3750, 2500, 300.0 / 72, 900, 600},
      {"dpi leaves vectors alone", {.dpi = 300}, ImageFormat::Svg, 900, 600, 1, 900, 600},
      {"font size scales the units", {.fontSize = 26}, ImageFormat::Pdf, 900, 600, 2, 450, 300},
      {"a column, text shrunk to fit", {.widthInches = 3.2, .heightInches = 2.4}, ImageFormat::Pdf, 230.4, 172.8,
       0.72, 320, 240},
      {"a column, text as asked, PNG in whole pixels",
       {.widthInches = 3.2, .heightInches = 2.4, .fontSize = 6.5},
       ImageFormat::Png, 230, 173, 0.5, 460.8, 345.6},
  };
  for (const Case& c : cases) {
    const PageGeometry page = pageGeometry(c.options, SPECTRUM_PAGE, c.format);
    EXPECT_NEAR(page.surfaceWidth, c.surfaceWidth, 1e-9) << c.what;
    EXPECT_NEAR(page.surfaceHeight, c.surfaceHeight, 1e-9) << c.what;
    EXPECT_NEAR(page.scale, c.scale, 1e-12) << c.what;
    EXPECT_NEAR(page.width, c.width, 1e-9) << c.what;
    EXPECT_NEAR(page.height, c.height, 1e-9) << c.what;
  }
  EXPECT_EQ(pageGeometry({}, SPECTRUM_PAGE, ImageFormat::Png).scale, 1.0);  // exactly: no scaling drawn
}

TEST(FigurePageTest, TheFrequencyRangeDrawn) {
  struct Case {
    const char* what;
    std::optional<double> fmin, fmax;
    double low, high;
  };
  // The grid runs from 0 to 22. Each end is held within it, so -1 to 30 becomes 0 to 22, but 25 to
  // 30 shares nothing with the grid and falls back to all of it.
  const Case cases[] = {
      {"none asked: the whole grid", {}, {}, 0, 22},
      {"an upper end", {}, 5, 0, 5},
      {"both ends", 2, 5, 2, 5},
      {"ends past the grid's are the grid's", -1, 30, 0, 22},
      {"a range beside the grid draws the whole", 25, 30, 0, 22},
  };
  for (const Case& c : cases) {
    FigureOptions options;
    options.plotFmin = c.fmin;
    options.plotFmax = c.fmax;
    const auto [low, high] = plotRange(options, 0, 22);
    EXPECT_EQ(low, c.low) << c.what;
    EXPECT_EQ(high, c.high) << c.what;
  }
}

}  // namespace
}  // namespace dft::kit
