#include "dftkit/draw/prewhiten_picture.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "dftkit/draw/canvas.h"
#include "dftkit/io/number_text.h"
#include "dftkit/science/significance.h"

namespace dft::kit {
namespace {

constexpr double HEIGHT = 1000;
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

// A triangle above the data spectrum at each frequency found, named f1, f2, ...
void markFrequencies(cairo_t* cr, const Panel& panel, const science::Prewhitening& result) {
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    const double frequency = result.found[i].fit.frequency;
    const double index = std::round((frequency - result.grid.first) / result.grid.step);
    const std::size_t at = static_cast<std::size_t>(std::clamp(index, 0.0, double(result.grid.count - 1)));
    const double x = panel.deviceX(frequency);
    const double y = std::max(panel.top + 22, panel.deviceY(result.dataSpectrum[at]) - 4);
    setColour(cr, PEAK_MARK);
    drawPeakMark(cr, x, y);
    setColour(cr, INK);
    writeText(cr, "f" + std::to_string(i + 1), x, y - 11, TICK_SIZE, Anchor::Centre, i == 0);
  }
}

Panel spectrumPanel(const science::FrequencyGrid& grid, double top, double height, double highestValue) {
  const double plotWidth = PICTURE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT;
  return Panel{MARGIN_LEFT, top, plotWidth, height,
               ticksWithin(grid.first, grid.at(grid.count - 1), 10),
               niceTicks(0, highestValue > 0 ? highestValue * 1.15 : 1, 4)};
}

// The data less every term but the first, against the first term's phase.
struct Fold {
  std::vector<double> phases, values;
};

Fold foldOnStrongest(const science::DataSeries& series, const science::Prewhitening& result) {
  science::SinusoidModel others = result.model;
  others.zeroPoint = 0;
  others.terms.erase(others.terms.begin());
  const science::Sinusoid& first = result.model.terms.front();
  Fold fold;
  for (std::size_t j = 0; j < series.times.size(); ++j) {
    const double cycles = first.frequency * (series.times[j] - result.epoch);
    fold.phases.push_back(cycles - std::floor(cycles));
    fold.values.push_back(series.values[j] - others.at(series.times[j]));
  }
  return fold;
}

void drawFold(cairo_t* cr, const science::DataSeries& series, const science::Prewhitening& result, double top, double height) {
  const Fold fold = foldOnStrongest(series, result);
  const science::Sinusoid& first = result.model.terms.front();
  const auto [low, high] = std::minmax_element(fold.values.begin(), fold.values.end());
  const double room = *high > *low ? (*high - *low) * 0.06 : 1;
  AxisTicks phaseTicks{0, 2, 0.25, {}};
  for (int quarter = 0; quarter <= 8; ++quarter) phaseTicks.values.push_back(quarter * 0.25);
  const Panel panel{MARGIN_LEFT, top, PICTURE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT, height, phaseTicks,
                    niceTicks(*low - room, *high + room, 6)};
  drawAxes(cr, panel, "phase of f1 (cycles from t0)", "value less the other terms", true);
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

void drawPrewhitening(const std::string& title, const science::DataSeries& series, const science::Prewhitening& result,
                      const science::PrewhitenSettings& settings, const std::string& path, ImageFormat format) {
  Canvas canvas(path, format, PICTURE_WIDTH, HEIGHT);
  cairo_t* cr = canvas.context();
  writeTitle(cr, title);

  // 1. The data's spectrum, each frequency found marked.
  const Panel data = spectrumPanel(result.grid, 50, 250, highest(result.dataSpectrum));
  drawAxes(cr, data, "", "amplitude of the data", false);
  drawSpectrumCurve(cr, data, result.grid, result.dataSpectrum, POWER_LINE, 1.0);
  markFrequencies(cr, data, result);

  // 2. The residuals' spectrum under the limit: S/N limit times the box noise.
  std::vector<double> limit = science::noiseCurve(result.residualSpectrum, result.grid, settings.box);
  for (double& value : limit) value *= settings.snr;
  const Panel residual =
      spectrumPanel(result.grid, 320, 250, std::max(highest(result.residualSpectrum), highest(limit)));
  drawAxes(cr, residual, "frequency (cycles per day)", "amplitude of the residuals", true);
  drawSpectrumCurve(cr, residual, result.grid, result.residualSpectrum, WINDOW_LINE, 1.0);
  drawSpectrumCurve(cr, residual, result.grid, limit, LIMIT_LINE, 1.6);
  writeText(cr, "S/N = " + shortNumber(settings.snr, 3) + " limit", residual.right() - 6, residual.top + 16,
            TICK_SIZE, Anchor::Right);

  // 3. The fold on the strongest frequency, when one was found.
  if (!result.model.terms.empty()) {
    drawFold(cr, series, result, 640, 290);
  } else {
    writeText(cr, "no frequency above the limit", PICTURE_WIDTH / 2, 780, LABEL_SIZE, Anchor::Centre);
  }
  canvas.finish();
}

}  // namespace dft::kit
