#include "dftkit/draw/picture.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "dftkit/draw/axis_ticks.h"
#include "dftkit/draw/axis_titles.h"
#include "dftkit/draw/canvas.h"
#include "dftkit/draw/label_boxes.h"

namespace dft::kit {
namespace {

// The curve of one column against frequency, clipped to its panel.
void drawCurve(cairo_t* cr, const Panel& panel, std::span<const SpectrumLine> lines, science::SpectrumField field,
               Colour colour) {
  cairo_save(cr);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  cairo_clip(cr);
  setColour(cr, colour);
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  std::vector<DevicePoint> points;
  points.reserve(lines.size());
  for (const SpectrumLine& line : lines) points.push_back({panel.deviceX(line.frequency), panel.deviceY(line.*field)});
  strokeCurve(cr, points);
  cairo_restore(cr);
}

// Whether the power curve passes through the box.
bool crossesCurve(const Panel& panel, std::span<const SpectrumLine> lines, const LabelBox& box) {
  return std::any_of(lines.begin(), lines.end(), [&](const SpectrumLine& line) {
    const double x = panel.deviceX(line.frequency);
    return x >= box.left && x <= box.right && panel.deviceY(line.power) < box.bottom;
  });
}

// Where a label of `width` goes for a mark at (x, y): centred above it, else
// beside it to the right or to the left, the first place the curve leaves
// free; each is lifted until it covers no label already placed. None when
// every place would leave the panel: the label is dropped, its mark stays.
std::optional<LabelBox> labelPlace(const Panel& panel, std::span<const SpectrumLine> lines,
                                   const std::vector<LabelBox>& placed, double x, double y, double width) {
  const double lefts[] = {x - width / 2, x + 6, x - 6 - width};
  std::optional<LabelBox> first;
  for (double left : lefts) {
    left = std::clamp(left, panel.left + 2, panel.right() - width - 2);
    const std::optional<LabelBox> box = liftedClear(
        placed, LabelBox{left - 2, y - 12 - LABEL_SIZE, left + width + 2, y - 9}, LABEL_SIZE + 3, panel.top);
    if (!box) continue;
    if (!crossesCurve(panel, lines, *box)) return box;
    if (!first) first = box;
  }
  return first;
}

// A triangle above each peak and its label near it; the strongest peak's
// label is bold, a possible alias is grey.
void drawPeakMarks(cairo_t* cr, const Panel& panel, const SpectrumPicture& picture) {
  std::vector<LabelBox> placed;
  for (std::size_t rank = 0; rank < picture.peaks.size(); ++rank) {
    const science::Peak& peak = picture.peaks[rank];
    if (peak.line.frequency < panel.x.low || peak.line.frequency > panel.x.high) continue;  // outside the range drawn
    const bool alias = peak.aliasOf.has_value();
    const double x = panel.deviceX(peak.line.frequency);
    const double y = panel.deviceY(peak.line.power) - 4;
    setColour(cr, alias ? ALIAS_MARK : PEAK_MARK);
    drawPeakMark(cr, x, y);

    const std::string label = picture.labels[rank] + (alias ? " (alias?)" : "");
    const bool bold = rank == 0;
    const std::optional<LabelBox> place =
        labelPlace(panel, picture.lines, placed, x, y, textWidth(cr, label, LABEL_SIZE, bold));
    if (!place) continue;
    const LabelBox box = *place;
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
  if (science::STRONG_WINDOW > panel.y.high) return;
  const double dashes[] = {5, 4};
  cairo_save(cr);
  cairo_set_dash(cr, dashes, 2, 0);
  setColour(cr, ALIAS_MARK);
  cairo_move_to(cr, panel.left, panel.deviceY(science::STRONG_WINDOW));
  cairo_line_to(cr, panel.right(), panel.deviceY(science::STRONG_WINDOW));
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

// The power and window panels of `picture` on the canvas' page.
void drawSpectrumPanels(cairo_t* cr, const Canvas& canvas, const SpectrumPicture& picture) {

  // 1. One frequency axis for both panels; the power panel leaves room above
  //    the strongest peak for its label.
  const auto [lowFrequency, highFrequency] = rangeOf(picture.lines, [](const SpectrumLine& l) { return l.frequency; });
  const AxisTicks frequencyTicks = ticksReachingEnds(lowFrequency, highFrequency, 10);
  const double maxPower = rangeOf(picture.lines, [](const SpectrumLine& l) { return l.power; }).second;
  const double maxWindow = rangeOf(picture.lines, [](const SpectrumLine& l) { return l.window; }).second;
  const double plotWidth = canvas.width() - MARGIN_LEFT - MARGIN_RIGHT;
  // The panels share what the title, the gap and the frequency labels leave,
  // 330 to 130 as on the picture's own page.
  const double panelShare = (canvas.height() - 140) / 460;
  const double powerHeight = picture.hasWindow ? 330 * panelShare : 460 * panelShare + 20;
  const Panel power{MARGIN_LEFT, 50, plotWidth, powerHeight, frequencyTicks,
                    niceTicks(0, maxPower > 0 ? maxPower * 1.18 : 1, 5)};
  const Panel window{MARGIN_LEFT,   50 + powerHeight + 20, plotWidth, 130 * panelShare,
                     frequencyTicks, niceTicks(0, maxWindow > 0 ? maxWindow * 1.1 : 1, 3)};

  // 2. Axes, then the curves over them, then the peaks' marks.
  const std::string powerAxis =
      picture.amplitudes ? "amplitude (" + (picture.unit.empty() ? std::string("the values' unit") : picture.unit) + ")"
                         : powerTitle(picture.unit);
  drawAxes(cr, power, "frequency (cycles per day)", powerAxis, !picture.hasWindow);
  if (picture.hasWindow) {
    drawAxes(cr, window, "frequency (cycles per day)", "spectral window", true);
    drawStrongWindowLevel(cr, window);
  }
  drawCurve(cr, power, picture.lines, &SpectrumLine::power, POWER_LINE);
  if (picture.hasWindow) drawCurve(cr, window, picture.lines, &SpectrumLine::window, WINDOW_LINE);
  drawPeakMarks(cr, power, picture);
}

// The lines --plot-fmin and --plot-fmax leave, all when they leave fewer than two.
std::vector<SpectrumLine> linesInRange(std::span<const SpectrumLine> lines, const FigureOptions& figure) {
  std::vector<SpectrumLine> kept;
  for (const SpectrumLine& line : lines) {
    if (line.frequency >= figure.plotFmin.value_or(line.frequency) &&
        line.frequency <= figure.plotFmax.value_or(line.frequency)) {
      kept.push_back(line);
    }
  }
  if (kept.size() < 2) kept.assign(lines.begin(), lines.end());
  return kept;
}

}  // namespace

void releaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

void drawSpectrum(const SpectrumPicture& picture, const std::string& path, ImageFormat format,
                  const FigureOptions& figure) {
  Canvas canvas(path, format, pageGeometry(figure, SPECTRUM_PAGE, format));
  cairo_t* cr = canvas.context();
  writeTitle(cr, picture.title, canvas.width());
  SpectrumPicture shown = picture;
  const std::vector<SpectrumLine> inRange = linesInRange(picture.lines, figure);
  shown.lines = inRange;
  drawSpectrumPanels(cr, canvas, shown);
  canvas.finish();
}

void drawPhase(const PhasePicture& picture, const std::string& path, ImageFormat format,
               const FigureOptions& figure) {
  Canvas canvas(path, format, pageGeometry(figure, PHASE_PAGE, format));
  cairo_t* cr = canvas.context();
  writeTitle(cr, picture.title, canvas.width());

  // 1. Phase 0 to 2 in quarters; the values with a little room around them.
  AxisTicks phaseTicks{0, 2, 0.25, {}};
  for (int quarter = 0; quarter <= 8; ++quarter) phaseTicks.values.push_back(quarter * 0.25);
  auto [low, high] = rangeOf(picture.lines, [](const PhaseLine& l) { return l.value; });
  const double room = high > low ? (high - low) * 0.06 : 0;
  Panel panel{MARGIN_LEFT, 50, canvas.width() - MARGIN_LEFT - MARGIN_RIGHT, canvas.height() - 130, phaseTicks,
              niceTicks(low - room, high + room, 8), picture.invertY};
  drawAxes(cr, panel, "phase (cycles)", phaseValueTitle(picture.magnitudes, picture.invertY, picture.unit), true);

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
  std::vector<DevicePoint> dots;
  for (const PhaseLine& line : picture.lines) {
    const double phase = line.phase - std::floor(static_cast<double>(line.phase));
    for (double cycle : {0.0, 1.0}) dots.push_back({panel.deviceX(phase + cycle), panel.deviceY(line.value)});
  }
  setColour(cr, POINT_FILL);
  fillDots(cr, dots, 2.6);
  canvas.finish();
}

}  // namespace dft::kit
