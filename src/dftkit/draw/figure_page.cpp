#include "dftkit/draw/figure_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace dft::kit {
namespace {

constexpr double POINTS_PER_INCH = 72;
constexpr double CM_PER_INCH = 2.54;
// The fewest drawing units across that leave the panels room beside the tick labels.
constexpr double MIN_DRAWING_WIDTH = 320;
// Cairo's image surfaces end at 32767 pixels a side; a picture that large is a mistake.
constexpr double MAX_PIXELS = 20000;

// One length: a number above 0, then "in", "cm" or nothing (inches).
std::optional<double> lengthInches(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value) || !(value > 0)) return std::nullopt;
  const std::string_view unit(end, text.data() + text.size());
  if (unit.empty() || unit == "in") return value;
  if (unit == "cm") return value / CM_PER_INCH;
  return std::nullopt;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

std::string pixels(double count) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", count);
  return text;
}

}  // namespace

std::pair<double, double> plotRange(const FigureOptions& options, double low, double high) {
  const double from = std::max(low, options.plotFmin.value_or(low));
  const double to = std::min(high, options.plotFmax.value_or(high));
  if (!(to > from)) return {low, high};
  return {from, to};
}

std::optional<std::pair<double, double>> parseFigureSize(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::optional<double> width = lengthInches(std::string_view(text).substr(0, comma));
  const std::optional<double> height = lengthInches(std::string_view(text).substr(comma + 1));
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

PageGeometry pageGeometry(const FigureOptions& options, const DefaultPage& page, ImageFormat format) {
  const double widthPoints = options.widthInches ? *options.widthInches * POINTS_PER_INCH : page.width;
  const double heightPoints = options.heightInches ? *options.heightInches * POINTS_PER_INCH : page.height;
  // The layout's texts are sized for LABEL_SIZE; a font size asked for scales
  // the drawing units, so every text and margin keeps its proportion to it.
  // Without one, the text keeps its size on any page it fits, and on a
  // smaller one shrinks to the largest that leaves the panels their room.
  const double scale = options.fontSize
                           ? *options.fontSize / LABEL_SIZE
                           : std::min({1.0, widthPoints / MIN_DRAWING_WIDTH, heightPoints / page.minHeight});
  PageGeometry geometry{widthPoints, heightPoints, scale, widthPoints / scale, heightPoints / scale};
  if (format == ImageFormat::Png) {
    const double pixelsPerPoint = options.dpi / POINTS_PER_INCH;
    geometry.surfaceWidth = std::round(widthPoints * pixelsPerPoint);
    geometry.surfaceHeight = std::round(heightPoints * pixelsPerPoint);
    geometry.scale = scale * pixelsPerPoint;
    if (geometry.surfaceWidth < 1 || geometry.surfaceHeight < 1 || geometry.surfaceWidth > MAX_PIXELS ||
        geometry.surfaceHeight > MAX_PIXELS) {
      throw PageProblem("the picture would be " + pixels(geometry.surfaceWidth) + " x " +
                        pixels(geometry.surfaceHeight) + " pixels; each side needs 1 to " + pixels(MAX_PIXELS));
    }
  }
  const double fontSize = scale * LABEL_SIZE;
  if (fontSize < MIN_FONT_POINTS) {
    throw PageProblem("a page of " + number(widthPoints / POINTS_PER_INCH) + " x " +
                      number(heightPoints / POINTS_PER_INCH) + " in leaves room only for " + number(fontSize) +
                      " pt text, too small to read; give a larger --size");
  }
  // The text shrunk to fit meets the least room to the rounding of its division.
  const double slack = 1 - 1e-9;
  if (geometry.width < MIN_DRAWING_WIDTH * slack || geometry.height < page.minHeight * slack) {
    throw PageProblem("a page of " + number(widthPoints / POINTS_PER_INCH) + " x " +
                      number(heightPoints / POINTS_PER_INCH) + " in leaves no room for the panels beside " +
                      number(fontSize) + " pt text; it needs at least " +
                      number(MIN_DRAWING_WIDTH * scale / POINTS_PER_INCH) + " x " +
                      number(page.minHeight * scale / POINTS_PER_INCH) + " in, or a smaller --font-size");
  }
  return geometry;
}

}  // namespace dft::kit
