// The page a picture is drawn on: its size, resolution and text size, as a
// user asks for them for a journal, and the drawing units they give.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "dftkit/draw/image_format.h"

namespace dft::kit {

/// The axis titles' size in drawing units, the one every layout is made for
/// (13 pt on a picture's own page); the other texts are sized beside it.
inline constexpr double LABEL_SIZE = 13;

/// Axis titles smaller than this, in points, cannot be read on paper.
inline constexpr double MIN_FONT_POINTS = 4;

/// What a user asks of a picture's page; each left out keeps the picture's own.
struct FigureOptions {
  std::optional<double> widthInches{}, heightInches{};  ///< both or neither
  double dpi = 72;                     ///< PNG pixels per inch
  std::optional<double> fontSize{};    ///< the axis titles' size in points; none: 13 where it fits
  std::optional<std::string> title{};  ///< "" for none
  std::string unit{};                  ///< the values' unit for the axes (--unit); empty: the file's, if it says
  bool foldAll = false;                ///< prewhiten: a fold for every term, not the first alone
  std::optional<double> plotFmin{}, plotFmax{};  ///< c/d: the spectra's range drawn; none: the whole grid
};

/// The picture's own page in points (1/72 inch), drawn with 13 pt axis titles.
struct DefaultPage {
  double width, height;
  double minHeight;  ///< the fewest drawing units its panels fit in
};

/// The page as drawn: the surface's size (pixels for PNG, points otherwise),
/// the drawing units per surface unit, and the page in drawing units, in which
/// every picture lays out its panels and writes its texts at their own sizes.
struct PageGeometry {
  double surfaceWidth, surfaceHeight;
  double scale = 1;
  double width, height;
};

/// A page smaller than its text needs, or values no page can have; the text says which.
class PageProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The part of [low, high] that --plot-fmin and --plot-fmax leave; the whole
/// of it when they leave none of it: ({.plotFmax = 5}, 0, 22) gives {0, 5}.
std::pair<double, double> plotRange(const FigureOptions& options, double low, double high);

/// "W,H" in inches, or both with "in" or "cm" after the number: "8.8cm,6cm"
/// gives {3.4646, 2.3622}; none for anything else ("8.8cm", "0,3", "3,4mm").
std::optional<std::pair<double, double>> parseFigureSize(const std::string& text);

/// The geometry of `options` on `page` in `format`: with nothing asked,
/// exactly the page's own (scale 1); --size 8.8cm,6cm --font-size 8 gives a
/// surface of 249.4 x 170.1 pt, scale 8/13 and 405.3 x 276.4 drawing units.
/// Without a font size the text keeps 13 pt where it fits and shrinks where
/// the page is too small for it. Throws PageProblem when the text asked for
/// would not leave the panels room, or a PNG would be over 20000 pixels a side.
PageGeometry pageGeometry(const FigureOptions& options, const DefaultPage& page, ImageFormat format);

}  // namespace dft::kit
