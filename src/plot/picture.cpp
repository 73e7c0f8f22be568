#include "plot/picture.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "plot/axis_ticks.h"

namespace dft::plot {
namespace {

// The picture's size in points (SVG, PDF) or pixels (PNG).
constexpr double PICTURE_WIDTH = 900;
constexpr double PICTURE_HEIGHT = 600;
constexpr double MARGIN_LEFT = 86;
constexpr double MARGIN_RIGHT = 24;
constexpr double TITLE_SIZE = 17;
constexpr double LABEL_SIZE = 13;
constexpr double TICK_SIZE = 11.5;
constexpr double TICK_LENGTH = 5;
constexpr const char* FONT = "DejaVu Sans";

struct Colour {
  double red, green, blue;
};
constexpr Colour INK{0.10, 0.10, 0.12};
constexpr Colour GRID{0.88, 0.88, 0.90};
constexpr Colour POWER_LINE{0.05, 0.28, 0.63};
constexpr Colour WINDOW_LINE{0.20, 0.50, 0.25};
constexpr Colour PEAK_MARK{0.80, 0.15, 0.10};
constexpr Colour ALIAS_MARK{0.55, 0.55, 0.58};
constexpr Colour POINT_FILL{0.05, 0.28, 0.63};

// The drawing surface for one output file, in the format its name chose.
class Canvas {
 public:
  Canvas(const std::string& path, ImageFormat format) : path_(path), format_(format) {
    switch (format) {
      case ImageFormat::Png:
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(PICTURE_WIDTH),
                                              static_cast<int>(PICTURE_HEIGHT));
        break;
      case ImageFormat::Svg: surface_ = cairo_svg_surface_create(path.c_str(), PICTURE_WIDTH, PICTURE_HEIGHT); break;
      case ImageFormat::Pdf: surface_ = cairo_pdf_surface_create(path.c_str(), PICTURE_WIDTH, PICTURE_HEIGHT); break;
    }
    check(cairo_surface_status(surface_));
    context_ = cairo_create(surface_);
    check(cairo_status(context_));
    // A white page under everything, also for PNG's opaque pixels.
    cairo_set_source_rgb(context_, 1, 1, 1);
    cairo_paint(context_);
    cairo_select_font_face(context_, FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }

  ~Canvas() {
    if (context_) cairo_destroy(context_);
    if (surface_) cairo_surface_destroy(surface_);
  }

  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* context() const { return context_; }

  // Writes the file: PNG from the pixels, SVG and PDF as the surface ends.
  void finish() {
    check(cairo_status(context_));
    if (format_ == ImageFormat::Png) {
      cairo_surface_flush(surface_);
      check(cairo_surface_write_to_png(surface_, path_.c_str()));
    } else {
      cairo_surface_finish(surface_);
      check(cairo_surface_status(surface_));
    }
  }

 private:
  void check(cairo_status_t status) const {
    if (status != CAIRO_STATUS_SUCCESS) throw OutputError("cannot write " + path_ + ": " + cairo_status_to_string(status));
  }

  std::string path_;
  ImageFormat format_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
};

void setColour(cairo_t* cr, Colour colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

enum class Anchor { Left, Centre, Right };

// Writes `text` with its baseline at y, placed at x by `anchor`; returns its width.
double writeText(cairo_t* cr, const std::string& text, double x, double y, double size, Anchor anchor,
                 bool bold = false) {
  cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  double left = x;
  if (anchor == Anchor::Centre) left = x - extents.x_advance / 2;
  if (anchor == Anchor::Right) left = x - extents.x_advance;
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
  return extents.x_advance;
}

// Writes `text` turned a quarter left, centred on (x, y): a vertical axis title.
void writeUpwards(cairo_t* cr, const std::string& text, double x, double y, double size) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -M_PI / 2);
  writeText(cr, text, 0, 0, size, Anchor::Centre);
  cairo_restore(cr);
}

// One rectangle of data: device coordinates from data values.
struct Panel {
  double left, top, width, height;
  AxisTicks x, y;
  bool yGrowsDown = false;

  double deviceX(double value) const { return left + (value - x.low) / (x.high - x.low) * width; }
  double deviceY(double value) const {
    const double share = (value - y.low) / (y.high - y.low);
    return yGrowsDown ? top + share * height : top + height - share * height;
  }
  double bottom() const { return top + height; }
  double right() const { return left + width; }
};

// Grid lines, frame, ticks, tick labels and the axis titles of one panel.
void drawAxes(cairo_t* cr, const Panel& panel, const std::string& xTitle, const std::string& yTitle,
              bool xLabels) {
  cairo_set_line_width(cr, 1);
  setColour(cr, GRID);
  for (double value : panel.x.values) {
    cairo_move_to(cr, panel.deviceX(value), panel.top);
    cairo_line_to(cr, panel.deviceX(value), panel.bottom());
  }
  for (double value : panel.y.values) {
    cairo_move_to(cr, panel.left, panel.deviceY(value));
    cairo_line_to(cr, panel.right(), panel.deviceY(value));
  }
  cairo_stroke(cr);

  setColour(cr, INK);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  for (double value : panel.x.values) {
    cairo_move_to(cr, panel.deviceX(value), panel.bottom());
    cairo_line_to(cr, panel.deviceX(value), panel.bottom() + TICK_LENGTH);
  }
  for (double value : panel.y.values) {
    cairo_move_to(cr, panel.left - TICK_LENGTH, panel.deviceY(value));
    cairo_line_to(cr, panel.left, panel.deviceY(value));
  }
  cairo_stroke(cr);

  for (double value : panel.y.values) {
    writeText(cr, tickText(value, panel.y.step), panel.left - TICK_LENGTH - 3, panel.deviceY(value) + TICK_SIZE / 3,
              TICK_SIZE, Anchor::Right);
  }
  writeUpwards(cr, yTitle, panel.left - 66, panel.top + panel.height / 2, LABEL_SIZE);
  if (!xLabels) return;
  for (double value : panel.x.values) {
    writeText(cr, tickText(value, panel.x.step), panel.deviceX(value), panel.bottom() + TICK_LENGTH + TICK_SIZE + 2,
              TICK_SIZE, Anchor::Centre);
  }
  writeText(cr, xTitle, panel.left + panel.width / 2, panel.bottom() + TICK_LENGTH + TICK_SIZE + LABEL_SIZE + 14,
            LABEL_SIZE, Anchor::Centre);
}

// The curve of one column against frequency, clipped to its panel.
void drawCurve(cairo_t* cr, const Panel& panel, std::span<const SpectrumLine> lines, SpectrumField field,
               Colour colour) {
  cairo_save(cr);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  cairo_clip(cr);
  setColour(cr, colour);
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const SpectrumLine& line : lines) cairo_line_to(cr, panel.deviceX(line.frequency), panel.deviceY(line.*field));
  cairo_stroke(cr);
  cairo_restore(cr);
}

struct Box {
  double left, top, right, bottom;
  bool overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// Whether the power curve passes through the box.
bool crossesCurve(const Panel& panel, std::span<const SpectrumLine> lines, const Box& box) {
  return std::any_of(lines.begin(), lines.end(), [&](const SpectrumLine& line) {
    const double x = panel.deviceX(line.frequency);
    return x >= box.left && x <= box.right && panel.deviceY(line.power) < box.bottom;
  });
}

// Where a label of `width` goes for a mark at (x, y): centred above it, else
// beside it to the right or to the left, the first place the curve leaves
// free; each is lifted until it covers no label already placed.
Box labelPlace(const Panel& panel, std::span<const SpectrumLine> lines, const std::vector<Box>& placed, double x,
               double y, double width) {
  const double lefts[] = {x - width / 2, x + 6, x - 6 - width};
  std::optional<Box> first;
  for (double left : lefts) {
    left = std::clamp(left, panel.left + 2, panel.right() - width - 2);
    Box box{left - 2, y - 12 - LABEL_SIZE, left + width + 2, y - 9};
    while (std::any_of(placed.begin(), placed.end(), [&](const Box& other) { return other.overlaps(box); })) {
      box.top -= LABEL_SIZE + 3;
      box.bottom -= LABEL_SIZE + 3;
    }
    if (!crossesCurve(panel, lines, box)) return box;
    if (!first) first = box;
  }
  return *first;
}

// A triangle above each peak and its label near it; the strongest peak's
// label is bold, a possible alias is grey.
void drawPeakMarks(cairo_t* cr, const Panel& panel, const SpectrumPicture& picture) {
  std::vector<Box> placed;
  for (std::size_t rank = 0; rank < picture.peaks.size(); ++rank) {
    const Peak& peak = picture.peaks[rank];
    const bool alias = peak.aliasOf.has_value();
    const double x = panel.deviceX(peak.line.frequency);
    const double y = panel.deviceY(peak.line.power) - 4;
    setColour(cr, alias ? ALIAS_MARK : PEAK_MARK);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - 4.5, y - 8);
    cairo_line_to(cr, x + 4.5, y - 8);
    cairo_close_path(cr);
    cairo_fill(cr);

    const std::string label = picture.labels[rank] + (alias ? " (alias?)" : "");
    const bool bold = rank == 0;
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, LABEL_SIZE);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label.c_str(), &extents);
    const Box box = labelPlace(panel, picture.lines, placed, x, y, extents.x_advance);
    placed.push_back(box);
    // A pale backing keeps the label readable where it must cover the curve.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_fill(cr);
    setColour(cr, alias ? ALIAS_MARK : INK);
    writeText(cr, label, box.left + 2, box.bottom - 3, LABEL_SIZE, Anchor::Left, bold);
  }
}

// A dashed line across the window panel at the height of a strong window maximum.
void drawStrongWindowLevel(cairo_t* cr, const Panel& panel) {
  if (STRONG_WINDOW > panel.y.high) return;
  const double dashes[] = {5, 4};
  cairo_save(cr);
  cairo_set_dash(cr, dashes, 2, 0);
  setColour(cr, ALIAS_MARK);
  cairo_move_to(cr, panel.left, panel.deviceY(STRONG_WINDOW));
  cairo_line_to(cr, panel.right(), panel.deviceY(STRONG_WINDOW));
  cairo_stroke(cr);
  cairo_restore(cr);
}

template <typename Value>
std::pair<double, double> rangeOf(std::span<const Value> items, auto value) {
  double low = value(items.front()), high = low;
  for (const Value& item : items) {
    low = std::min(low, static_cast<double>(value(item)));
    high = std::max(high, static_cast<double>(value(item)));
  }
  return {low, high};
}

}  // namespace

void releaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

void drawSpectrum(const SpectrumPicture& picture, const std::string& path, ImageFormat format) {
  Canvas canvas(path, format);
  cairo_t* cr = canvas.context();
  setColour(cr, INK);
  writeText(cr, picture.title, PICTURE_WIDTH / 2, 30, TITLE_SIZE, Anchor::Centre, true);

  // 1. One frequency axis for both panels; the power panel leaves room above
  //    the strongest peak for its label.
  const auto [lowFrequency, highFrequency] = rangeOf(picture.lines, [](const SpectrumLine& l) { return l.frequency; });
  const AxisTicks frequencyTicks = ticksWithin(lowFrequency, highFrequency, 10);
  const double maxPower = rangeOf(picture.lines, [](const SpectrumLine& l) { return l.power; }).second;
  const double maxWindow = rangeOf(picture.lines, [](const SpectrumLine& l) { return l.window; }).second;
  const double plotWidth = PICTURE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT;
  const Panel power{MARGIN_LEFT, 50, plotWidth, 330, frequencyTicks,
                    niceTicks(0, maxPower > 0 ? maxPower * 1.18 : 1, 5)};
  const Panel window{MARGIN_LEFT, 400, plotWidth, 130, frequencyTicks, niceTicks(0, maxWindow > 0 ? maxWindow * 1.1 : 1, 3)};

  // 2. Axes, then the curves over them, then the peaks' marks.
  drawAxes(cr, power, "", "power (value's unit squared)", false);
  drawAxes(cr, window, "frequency (cycles per day)", "spectral window", true);
  drawStrongWindowLevel(cr, window);
  drawCurve(cr, power, picture.lines, &SpectrumLine::power, POWER_LINE);
  drawCurve(cr, window, picture.lines, &SpectrumLine::window, WINDOW_LINE);
  drawPeakMarks(cr, power, picture);
  canvas.finish();
}

void drawPhase(const PhasePicture& picture, const std::string& path, ImageFormat format) {
  Canvas canvas(path, format);
  cairo_t* cr = canvas.context();
  setColour(cr, INK);
  writeText(cr, picture.title, PICTURE_WIDTH / 2, 30, TITLE_SIZE, Anchor::Centre, true);

  // 1. Phase 0 to 2 in quarters; the values with a little room around them.
  AxisTicks phaseTicks{0, 2, 0.25, {}};
  for (int quarter = 0; quarter <= 8; ++quarter) phaseTicks.values.push_back(quarter * 0.25);
  auto [low, high] = rangeOf(picture.lines, [](const PhaseLine& l) { return l.value; });
  const double room = high > low ? (high - low) * 0.06 : 0;
  Panel panel{MARGIN_LEFT, 50, PICTURE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT, 470, phaseTicks,
              niceTicks(low - room, high + room, 8), picture.invertY};
  drawAxes(cr, panel, "phase (cycles)", picture.invertY ? "value (growing downwards)" : "value", true);

  // 2. The second cycle starts at the dashed line.
  const double dashes[] = {5, 4};
  cairo_save(cr);
  cairo_set_dash(cr, dashes, 2, 0);
  setColour(cr, ALIAS_MARK);
  cairo_move_to(cr, panel.deviceX(1), panel.top);
  cairo_line_to(cr, panel.deviceX(1), panel.bottom());
  cairo_stroke(cr);
  cairo_restore(cr);

  // 3. Every record twice: at its phase brought into [0, 1), and one cycle on.
  setColour(cr, POINT_FILL);
  for (const PhaseLine& line : picture.lines) {
    const double phase = line.phase - std::floor(static_cast<double>(line.phase));
    for (double cycle : {0.0, 1.0}) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, panel.deviceX(phase + cycle), panel.deviceY(line.value), 2.6, 0, 2 * M_PI);
    }
  }
  cairo_fill(cr);
  canvas.finish();
}

}  // namespace dft::plot
