// Drawing with Cairo: one picture file, its panels, axes and texts, shared by
// every picture the program draws. For the draw/ sources alone: the drawing
// calls take Cairo's context, which only those sources (they include
// <cairo.h>) use; no header outside draw/ includes this one.
#pragma once

#include <span>
#include <string>

#include "dftkit/draw/axis_ticks.h"
#include "dftkit/draw/curve_thinning.h"
#include "dftkit/draw/figure_page.h"
#include "dftkit/draw/image_format.h"
#include "dftkit/io/output_error.h"

// Cairo's two opaque types, declared as <cairo.h> declares them, so that no
// header includes Cairo's.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace dft::kit {

/// Room beside the panels for the tick labels, and the sizes of text and
/// ticks, in the same units as LABEL_SIZE (figure_page.h).
inline constexpr double MARGIN_LEFT = 86;
inline constexpr double MARGIN_RIGHT = 24;
inline constexpr double TITLE_SIZE = 17;
inline constexpr double TICK_SIZE = 11.5;
inline constexpr double TICK_LENGTH = 5;
inline constexpr const char* FONT = "DejaVu Sans";

/// A colour by its red, green and blue shares, each 0 to 1; the picture's own follow.
struct Colour {
  double red, green, blue;
};
inline constexpr Colour INK{0.10, 0.10, 0.12};
inline constexpr Colour GRID{0.88, 0.88, 0.90};
inline constexpr Colour POWER_LINE{0.05, 0.28, 0.63};
inline constexpr Colour WINDOW_LINE{0.20, 0.50, 0.25};
inline constexpr Colour PEAK_MARK{0.80, 0.15, 0.10};
inline constexpr Colour ALIAS_MARK{0.55, 0.55, 0.58};
inline constexpr Colour POINT_FILL{0.05, 0.28, 0.63};

/// The drawing surface for one output file, in the format its name chose;
/// every failure throws OutputError naming the file.
class Canvas {
 public:
  /// The surface of `page`, drawn on in its drawing units.
  Canvas(const std::string& path, ImageFormat format, const PageGeometry& page);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  /// The drawing context every draw and write call takes.
  cairo_t* context() const { return context_; }
  /// The page in drawing units: where the panels are laid out.
  double width() const { return width_; }
  double height() const { return height_; }

  /// Writes the file whole, or leaves the older one (see writeWholeFile):
  /// PNG from the pixels, SVG and PDF as the surface ends.
  void finish();

 private:
  std::string path_;
  ImageFormat format_;
  std::string bytes_;  // the picture file's bytes, built in memory until finish
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
  double width_, height_;
};

/// Makes `colour` the one the next lines, fills and texts are drawn in.
void setColour(cairo_t* cr, Colour colour);

/// Which point of a text its x position gives: its start, middle or end.
enum class Anchor { Left, Centre, Right };

/// The width `text` takes in the picture's font at `size`, and that font made
/// current: what writeText(cr, text, x, y, size, anchor, bold) will return.
double textWidth(cairo_t* cr, const std::string& text, double size, bool bold = false);

/// Writes `text` with its baseline at y, placed at x by `anchor`; returns its width.
double writeText(cairo_t* cr, const std::string& text, double x, double y, double size, Anchor anchor,
                 bool bold = false);

/// Writes `text` turned a quarter left, centred on (x, y): a vertical axis title.
void writeUpwards(cairo_t* cr, const std::string& text, double x, double y, double size);

/// The picture's title in ink, bold and centred 30 units below the top edge
/// of a page `pageWidth` wide, none when empty: writeTitle(cr, "ESPECTRE.DAT", 900).
void writeTitle(cairo_t* cr, const std::string& title, double pageWidth);

/// A peak's mark in the current colour: a filled triangle 9 wide and 8 high,
/// pointing down with its tip at (x, y), device coordinates.
void drawPeakMark(cairo_t* cr, double x, double y);

/// One rectangle of data: device coordinates from data values.
struct Panel {
  double left, top, width, height;
  AxisTicks x, y;
  bool yGrowsDown = false;

  /// Device coordinates of a data value; y counts down from the top edge.
  double deviceX(double value) const { return left + (value - x.low) / (x.high - x.low) * width; }
  double deviceY(double value) const {
    const double share = (value - y.low) / (y.high - y.low);
    return yGrowsDown ? top + share * height : top + height - share * height;
  }
  double bottom() const { return top + height; }
  double right() const { return left + width; }
};

/// Grid lines, frame, ticks, tick labels and the axis titles of one panel;
/// the frequency labels and title only when `xLabels`.
void drawAxes(cairo_t* cr, const Panel& panel, const std::string& xTitle, const std::string& yTitle, bool xLabels);

/// Makes sure the memory one batch of drawing may take is there, or throws
/// std::bad_alloc: Cairo's rasteriser cannot come back from running out part
/// of the way (it jumps into a stack frame that is gone), so it is never
/// started short. Every batch below calls it first.
void ensureDrawingRoom();

/// The line through `points`, device coordinates, in the current colour and
/// line width, thinned first to what its pixel columns can show.
void strokeCurve(cairo_t* cr, std::span<const DevicePoint> points);

/// A filled dot of `radius` at each point, in the current colour, a batch at
/// a time so that no one fill needs much memory.
void fillDots(cairo_t* cr, std::span<const DevicePoint> points, double radius);

/// A dashed vertical line across the panel at `x` (data value).
void drawDashedVertical(cairo_t* cr, const Panel& panel, double x, Colour colour);

}  // namespace dft::kit
