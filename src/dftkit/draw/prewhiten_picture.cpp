#include "dftkit/draw/prewhiten_picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "dftkit/draw/canvas.h"
#include "dftkit/io/number_text.h"
#include "dftkit/science/significance.h"

namespace dft::kit {
namespace {

constexpr double HEIGHT = 1180;
constexpr Colour LIMIT_LINE{0.80, 0.15, 0.10};
constexpr Colour FIT_LINE{0.80, 0.15, 0.10};

// An amplitude curve over the grid, clipped to its panel.
void drawSpectrumCurve(cairo_t* cr, const Panel& panel, const science::FrequencyGrid& grid, std::span<const double> values,
                       Colour colour, double width) {
  cairo_save(cr);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  cairo_clip(cr);
  setColour(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  std::vector<DevicePoint> points(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) points[k] = {panel.deviceX(grid.at(k)), panel.deviceY(values[k])};
  strokeCurve(cr, points);
  cairo_restore(cr);
}

double highest(std::span<const double> values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::vector<double> scaled(std::span<const double> values, double scale) {
  std::vector<double> shown(values.begin(), values.end());
  for (double& value : shown) value *= scale;
  return shown;
}

struct LabelBox {
  double left, top, right, bottom;
  bool overlaps(const LabelBox& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// A label centred above (x, y) on a pale backing that keeps it readable over
// the curve, lifted until it covers no label already placed.
void writeLabel(cairo_t* cr, const Panel& panel, std::vector<LabelBox>& placed, const std::string& label, double x,
                double y, Colour colour, bool bold) {
  const double width = textWidth(cr, label, TICK_SIZE, bold);
  const double left = std::clamp(x - width / 2, panel.left + 2, panel.right() - width - 2);
  LabelBox box{left - 2, y - 2 - TICK_SIZE, left + width + 2, y};
  while (std::any_of(placed.begin(), placed.end(), [&](const LabelBox& other) { return other.overlaps(box); })) {
    box.top -= TICK_SIZE + 2;
    box.bottom -= TICK_SIZE + 2;
  }
  placed.push_back(box);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_fill(cr);
  setColour(cr, colour);
  writeText(cr, label, box.left + 2, box.bottom - 3, TICK_SIZE, Anchor::Left, bold);
}

// A triangle above the data spectrum at each frequency found, labelled with
// its name, frequency and mark; a label that would cover another is lifted.
void markFrequencies(cairo_t* cr, const Panel& panel, const science::Prewhitening& result, double scale) {
  std::vector<LabelBox> placed;
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    const double frequency = result.found[i].fit.frequency;
    const double index = std::round((frequency - result.grid.first) / result.grid.step);
    const std::size_t at = static_cast<std::size_t>(std::clamp(index, 0.0, double(result.grid.count - 1)));
    const double x = panel.deviceX(frequency);
    const double y = std::max(panel.top + 12, panel.deviceY(result.dataSpectrum[at] * scale) - 4);
    setColour(cr, PEAK_MARK);
    drawPeakMark(cr, x, y);
    const std::optional<science::Alias>& alias = result.found[i].alias;
    const std::string label = frequencyLabel(i, frequency, result.found[i].mark,
                                             alias && alias->close ? std::optional(alias->frequency) : std::nullopt);
    writeLabel(cr, panel, placed, label, x, y - 9, INK, i == 0);
  }
}

Panel spectrumPanel(const science::FrequencyGrid& grid, double top, double height, double highestValue) {
  const double plotWidth = PICTURE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT;
  return Panel{MARGIN_LEFT, top, plotWidth, height,
               ticksWithin(grid.first, grid.at(grid.count - 1), 10),
               niceTicks(0, highestValue > 0 ? highestValue * 1.25 : 1, 4)};
}

// The spectral window of the sampling, |sum w exp(-2 pi i f t)| / sum w, as
// the loop computed it from 0 to the highest frequency searched, on its own
// axis; each strong maximum w is marked, since a peak at f has copies at f +- w.
void drawWindow(cairo_t* cr, const science::Prewhitening& result, double top, double height) {
  if (result.window.empty()) return;
  const science::FrequencyGrid grid{0, result.grid.step, result.window.size()};
  const double plotWidth = PICTURE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT;
  const Panel panel{MARGIN_LEFT, top, plotWidth, height, ticksWithin(0, grid.at(grid.count - 1), 10),
                    AxisTicks{0, 1.08, 0.5, {0, 0.5, 1}}};
  drawAxes(cr, panel, "frequency offset (cycles per day)", "spectral window", true);
  drawSpectrumCurve(cr, panel, grid, result.window, WINDOW_LINE, 1.0);
  std::vector<LabelBox> placed;
  for (double maximum : result.windowMaxima) {
    const std::size_t at = std::min(grid.count - 1, static_cast<std::size_t>(std::lround(maximum / grid.step)));
    const double y = std::max(panel.top + TICK_SIZE + 4, panel.deviceY(result.window[at]) - 2);
    writeLabel(cr, panel, placed, shortNumber(maximum, 5) + " c/d", panel.deviceX(maximum), y, ALIAS_MARK, false);
  }
}

// The data less every term but the first, against the first term's phase.
struct Fold {
  std::vector<double> phases, values;
};

// Each set is brought to the first set's zero point, where the curve is drawn.
Fold foldOnStrongest(const science::DataSeries& series, const science::Prewhitening& result) {
  science::SinusoidModel others = result.model;
  others.zeroPoint = 0;
  for (double& zeroPoint : others.laterZeroPoints) zeroPoint -= result.model.zeroPoint;
  others.terms.erase(others.terms.begin());
  const science::Sinusoid& first = result.model.terms.front();
  Fold fold;
  for (std::size_t j = 0; j < series.times.size(); ++j) {
    const double cycles = first.frequency * (series.times[j] - result.epoch);
    fold.phases.push_back(cycles - std::floor(cycles));
    fold.values.push_back(series.values[j] - others.at(series.times[j], series.sets.empty() ? 0 : series.sets[j]));
  }
  return fold;
}

void drawFold(cairo_t* cr, const science::DataSeries& series, const science::Prewhitening& result,
              const AmplitudeUnit& unit, double top, double height) {
  const Fold fold = foldOnStrongest(series, result);
  const science::Sinusoid& first = result.model.terms.front();
  const auto [low, high] = std::minmax_element(fold.values.begin(), fold.values.end());
  const double room = *high > *low ? (*high - *low) * 0.06 : 1;
  AxisTicks phaseTicks{0, 2, 0.25, {}};
  for (int quarter = 0; quarter <= 8; ++quarter) phaseTicks.values.push_back(quarter * 0.25);
  const Panel panel{MARGIN_LEFT, top, PICTURE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT, height, phaseTicks,
                    niceTicks(*low - room, *high + room, 6), unit.magnitudes};
  setColour(cr, INK);
  writeText(cr,
            "folded on f1 = " + shortNumber(first.frequency, 7) + " c/d, P = " + shortNumber(1 / first.frequency, 7) +
                " d",
            panel.left + panel.width / 2, top - 8, LABEL_SIZE, Anchor::Centre, true);
  drawAxes(cr, panel, "phase of f1 (cycles from t0)",
           unit.magnitudes ? "magnitude less the other terms" : "value less the other terms", true);
  drawDashedVertical(cr, panel, 1, ALIAS_MARK);
  std::vector<DevicePoint> dots;
  for (std::size_t j = 0; j < fold.phases.size(); ++j) {
    for (double cycle : {0.0, 1.0}) dots.push_back({panel.deviceX(fold.phases[j] + cycle), panel.deviceY(fold.values[j])});
  }
  setColour(cr, POINT_FILL);
  fillDots(cr, dots, 2.2);
  // The fitted curve: zero point and the first term, over both cycles.
  std::vector<DevicePoint> curve;
  for (int step = 0; step <= 400; ++step) {
    const double phase = step / 200.0;
    const double value = result.model.zeroPoint + first.amplitude * std::sin(2 * M_PI * (phase + first.phase));
    curve.push_back({panel.deviceX(phase), panel.deviceY(value)});
  }
  setColour(cr, FIT_LINE);
  cairo_set_line_width(cr, 2);
  strokeCurve(cr, curve);
}

}  // namespace

AmplitudeUnit amplitudeUnit(bool magnitudes) {
  if (magnitudes) return AmplitudeUnit{"mmag", 1000, true};
  return AmplitudeUnit{"the values' unit", 1, false};
}

AmplitudeUnit amplitudeUnit(const science::DataSeries& series, bool magnitudes) {
  if (series.unit.empty()) return amplitudeUnit(magnitudes);
  return AmplitudeUnit{series.unit, 1, series.unit == "mmag"};
}

std::string frequencyLabel(std::size_t index, double frequency, const std::string& mark,
                           std::optional<double> closeAlias) {
  std::string label = "f" + std::to_string(index + 1) + " " + shortNumber(frequency, 6);
  if (!mark.empty()) label += " = " + mark;
  if (closeAlias) label += " (or " + shortNumber(*closeAlias, 6) + "?)";
  return label;
}

void drawPrewhitening(const std::string& title, const science::DataSeries& series, const science::Prewhitening& result,
                      const science::PrewhitenSettings& settings, const AmplitudeUnit& unit, const std::string& path,
                      ImageFormat format) {
  Canvas canvas(path, format, PICTURE_WIDTH, HEIGHT);
  cairo_t* cr = canvas.context();
  writeTitle(cr, title);
  const std::string amplitudeTitle = "amplitude (" + unit.name + ")";

  // 1. The data's spectrum, each frequency found marked and named.
  const std::vector<double> data = scaled(result.dataSpectrum, unit.scale);
  const Panel dataPanel = spectrumPanel(result.grid, 50, 240, highest(data));
  drawAxes(cr, dataPanel, "frequency (cycles per day)", amplitudeTitle, true);
  drawSpectrumCurve(cr, dataPanel, result.grid, data, POWER_LINE, 1.0);
  markFrequencies(cr, dataPanel, result, unit.scale);
  writeText(cr, "data", dataPanel.right() - 6, dataPanel.top + 16, TICK_SIZE, Anchor::Right, true);

  // 2. The window of the sampling: a peak at f shows copies at f +- each of its maxima.
  drawWindow(cr, result, 345, 110);

  // 3. The residuals' spectrum under the limit: S/N limit times the box noise.
  const std::vector<double> residuals = scaled(result.residualSpectrum, unit.scale);
  std::vector<double> limit = science::noiseCurve(result.residualSpectrum, result.grid, settings.box);
  for (double& value : limit) value *= settings.snr * unit.scale;
  const Panel residualPanel = spectrumPanel(result.grid, 510, 220, std::max(highest(residuals), highest(limit)));
  drawAxes(cr, residualPanel, "frequency (cycles per day)", amplitudeTitle, true);
  drawSpectrumCurve(cr, residualPanel, result.grid, residuals, WINDOW_LINE, 1.0);
  drawSpectrumCurve(cr, residualPanel, result.grid, limit, LIMIT_LINE, 1.6);
  writeText(cr, "residuals, under the S/N = " + shortNumber(settings.snr, 3) + " limit", residualPanel.right() - 6,
            residualPanel.top + 16, TICK_SIZE, Anchor::Right, true);

  // 4. The fold on the strongest frequency, when one was found.
  if (!result.model.terms.empty()) {
    drawFold(cr, series, result, unit, 815, 290);
  } else {
    writeText(cr, "no frequency above the limit", PICTURE_WIDTH / 2, 950, LABEL_SIZE, Anchor::Centre);
  }
  canvas.finish();
}

}  // namespace dft::kit
