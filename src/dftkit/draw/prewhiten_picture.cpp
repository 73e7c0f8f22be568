#include "dftkit/draw/prewhiten_picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "dftkit/draw/axis_titles.h"
#include "dftkit/draw/canvas.h"
#include "dftkit/draw/label_boxes.h"
#include "dftkit/draw/phase_bins.h"
#include "dftkit/io/number_text.h"
#include "dftkit/science/significance.h"

namespace dft::kit {
namespace {

constexpr Colour LIMIT_LINE{0.80, 0.15, 0.10};
constexpr Colour FIT_LINE{0.80, 0.15, 0.10};
constexpr Colour THINNED_POINT{0.62, 0.70, 0.85};
// A fold panel's height on the own page, and the room above it for its title.
constexpr double FOLD_HEIGHT = 290;
constexpr double FOLD_GAP = 85;
// The window panel's reach from 0, c/d: the daily aliases and the window's
// own width, not a spike at 0 on a range of tens of c/d.
constexpr double WINDOW_SPAN = 5;
// The least share of its own height a panel keeps when --fold all shares a page.
constexpr double MIN_PANEL_SHARE = 0.4;

// An amplitude curve over the grid, clipped to its panel.
void drawSpectrumCurve(cairo_t* cr, const Panel& panel, const science::FrequencyGrid& grid, std::span<const double> values,
                       Colour colour, double width) {
  // Cairo can only narrow a clip, so the save and restore confine it to this curve; without them
  // the later panels would be cut away.
  cairo_save(cr);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  cairo_clip(cr);
  setColour(cr, colour);
  cairo_set_line_width(cr, width);
  // Round joins keep sharp peaks from growing the long spikes that Cairo's default mitred joins
  // give.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  std::vector<DevicePoint> points(values.size());
  // The k-th value belongs to the k-th grid frequency, so the values must start at the grid's
  // first point and use its step.
  for (std::size_t k = 0; k < values.size(); ++k) points[k] = {panel.deviceX(grid.at(k)), panel.deviceY(values[k])};
  strokeCurve(cr, points);
  cairo_restore(cr);
}

// The highest of `values` on `grid` within the frequencies [low, high].
double highestWithin(std::span<const double> values, const science::FrequencyGrid& grid, double low, double high) {
  double most = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (grid.at(k) >= low && grid.at(k) <= high) most = std::max(most, values[k]);
  }
  return most;
}

// Works on a copy, so the result keeps its amplitudes in the values' unit for the steps that scale
// them themselves.
std::vector<double> scaled(std::span<const double> values, double scale) {
  std::vector<double> shown(values.begin(), values.end());
  for (double& value : shown) value *= scale;
  return shown;
}

// A label centred above (x, y) on a pale backing that keeps it readable over
// the curve, lifted until it covers no label already placed; one that would
// leave the panel so is dropped.
void writeLabel(cairo_t* cr, const Panel& panel, std::vector<LabelBox>& placed, const std::string& label, double x,
                double y, Colour colour, bool bold) {
  const double width = textWidth(cr, label, TICK_SIZE, bold);
  const double left = std::clamp(x - width / 2, panel.left + 2, panel.right() - width - 2);
  const std::optional<LabelBox> lifted =
      liftedClear(placed, LabelBox{left - 2, y - 2 - TICK_SIZE, left + width + 2, y}, TICK_SIZE + 2, panel.top);
  if (!lifted) return;
  const LabelBox box = *lifted;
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
    if (frequency < panel.x.low || frequency > panel.x.high) continue;  // outside the range drawn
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

Panel spectrumPanel(std::pair<double, double> range, double top, double height, double highestValue,
                    double plotWidth) {
  return Panel{MARGIN_LEFT, top, plotWidth, height, ticksReachingEnds(range.first, range.second, 10),
               niceTicks(0, highestValue > 0 ? highestValue * 1.25 : 1, 4)};
}

// The spectral window of the sampling, |sum w exp(-2 pi i f t)| / sum w, as
// the loop computed it from 0 to the highest frequency searched, on its own
// axis up to WINDOW_SPAN, where its shape and aliases show; each strong
// maximum w there is marked, since a peak at f has copies at f +- w.
void drawWindow(cairo_t* cr, const science::Prewhitening& result, double top, double height, double plotWidth) {
  if (result.window.empty()) return;
  const science::FrequencyGrid grid{0, result.grid.step, result.window.size()};
  const double span = std::min(grid.at(grid.count - 1), WINDOW_SPAN);
  const Panel panel{MARGIN_LEFT, top, plotWidth, height, ticksReachingEnds(0, span, 10),
                    AxisTicks{0, 1.08, 0.5, {0, 0.5, 1}}};
  drawAxes(cr, panel, "frequency offset (cycles per day)", "spectral window", true);
  drawSpectrumCurve(cr, panel, grid, result.window, WINDOW_LINE, 1.0);
  std::vector<LabelBox> placed;
  for (double maximum : result.windowMaxima) {
    if (maximum > panel.x.high) continue;
    const std::size_t at = std::min(grid.count - 1, static_cast<std::size_t>(std::lround(maximum / grid.step)));
    const double y = std::max(panel.top + TICK_SIZE + 4, panel.deviceY(result.window[at]) - 2);
    writeLabel(cr, panel, placed, shortNumber(maximum, 5) + " c/d", panel.deviceX(maximum), y, ALIAS_MARK, false);
  }
}

// The data less every term but one, against that term's phase.
struct Fold {
  std::vector<double> phases, values;
};

// Each set is brought to the first set's zero point, where the curve is drawn.
Fold foldOnTerm(const science::DataSeries& series, const science::Prewhitening& result, std::size_t term) {
  science::SinusoidModel others = result.model;
  others.zeroPoint = 0;
  for (double& zeroPoint : others.laterZeroPoints) zeroPoint -= result.model.zeroPoint;
  others.terms.erase(others.terms.begin() + static_cast<std::ptrdiff_t>(term));
  const science::Sinusoid& folded = result.model.terms[term];
  Fold fold;
  for (std::size_t j = 0; j < series.times.size(); ++j) {
    const double cycles = folded.frequency * (series.times[j] - result.epoch);
    fold.phases.push_back(cycles - std::floor(cycles));
    fold.values.push_back(series.values[j] - others.at(series.times[j], series.sets.empty() ? 0 : series.sets[j]));
  }
  return fold;
}

// Each point's one-sigma bar, at its phase and one cycle on, a batch at a
// time so that no one stroke needs much memory.
void strokeErrorBars(cairo_t* cr, const Panel& panel, const Fold& fold, std::span<const double> errors,
                     std::span<const std::size_t> shown) {
  constexpr std::size_t BARS_PER_STROKE = 1000;
  cairo_set_line_width(cr, 0.8);
  for (std::size_t start = 0; start < shown.size(); start += BARS_PER_STROKE) {
    ensureDrawingRoom();
    for (std::size_t i = start; i < std::min(shown.size(), start + BARS_PER_STROKE); ++i) {
      const std::size_t j = shown[i];
      for (double cycle : {0.0, 1.0}) {
        const double x = panel.deviceX(fold.phases[j] + cycle);
        cairo_move_to(cr, x, panel.deviceY(fold.values[j] - errors[j]));
        cairo_line_to(cr, x, panel.deviceY(fold.values[j] + errors[j]));
      }
    }
    cairo_stroke(cr);
  }
}

// The bins' means with the errors of the means, over both cycles, in ink.
void drawBins(cairo_t* cr, const Panel& panel, const Fold& fold) {
  const std::vector<PhaseBin> bins = phaseBins(fold.phases, fold.values, FOLD_BINS);
  std::vector<DevicePoint> dots;
  setColour(cr, INK);
  cairo_set_line_width(cr, 1.2);
  for (const PhaseBin& bin : bins) {
    for (double cycle : {0.0, 1.0}) {
      const double x = panel.deviceX(bin.phase + cycle);
      cairo_move_to(cr, x, panel.deviceY(bin.mean - bin.error));
      cairo_line_to(cr, x, panel.deviceY(bin.mean + bin.error));
      dots.push_back({x, panel.deviceY(bin.mean)});
    }
  }
  cairo_stroke(cr);
  fillDots(cr, dots, 3.2);
}

// The fold on term `term`: every point with its error bar when the errors
// were read; past BINNED_ABOVE points, a thinned sample of them, pale, under
// the means of FOLD_BINS phase bins.
void drawFold(cairo_t* cr, const science::DataSeries& series, const science::Prewhitening& result,
              const AmplitudeUnit& unit, std::size_t term, double top, double height, double plotWidth) {
  const Fold fold = foldOnTerm(series, result, term);
  const science::Sinusoid& folded = result.model.terms[term];
  const std::string name = "f" + std::to_string(term + 1);
  // The values' range, with their error bars when there are any.
  double low = fold.values.front(), high = low;
  for (std::size_t j = 0; j < fold.values.size(); ++j) {
    const double error = series.errors.empty() ? 0 : series.errors[j];
    low = std::min(low, fold.values[j] - error);
    high = std::max(high, fold.values[j] + error);
  }
  const double room = high > low ? (high - low) * 0.06 : 1;
  AxisTicks phaseTicks{0, 2, 0.25, {}};
  for (int quarter = 0; quarter <= 8; ++quarter) phaseTicks.values.push_back(quarter * 0.25);
  const Panel panel{MARGIN_LEFT, top, plotWidth, height, phaseTicks,
                    niceTicks(low - room, high + room, 6), unit.magnitudes};
  setColour(cr, INK);
  const std::string foldTitle = "folded on " + name + " = " + shortNumber(folded.frequency, 7) + " c/d, P = " +
                                shortNumber(1 / folded.frequency, 7) + " d";
  // On a narrow page (a journal's column) the title shrinks to the panel's
  // width rather than run off the page.
  const double titleWidth = textWidth(cr, foldTitle, LABEL_SIZE, true);
  const double titleSize = titleWidth > panel.width ? LABEL_SIZE * panel.width / titleWidth : LABEL_SIZE;
  writeText(cr, foldTitle, panel.left + panel.width / 2, top - 8, titleSize, Anchor::Centre, true);
  drawAxes(cr, panel, "phase of " + name + " (cycles from t0)", foldValueTitle(unit.magnitudes, unit.valuesUnit),
           true);
  drawDashedVertical(cr, panel, 1, ALIAS_MARK);

  const bool binned = fold.phases.size() > BINNED_ABOVE;
  const std::vector<std::size_t> shown = thinnedIndices(fold.phases.size(), binned ? BINNED_ABOVE : fold.phases.size());
  setColour(cr, binned ? THINNED_POINT : POINT_FILL);
  if (!series.errors.empty()) strokeErrorBars(cr, panel, fold, series.errors, shown);
  std::vector<DevicePoint> dots;
  for (std::size_t j : shown) {
    for (double cycle : {0.0, 1.0}) dots.push_back({panel.deviceX(fold.phases[j] + cycle), panel.deviceY(fold.values[j])});
  }
  fillDots(cr, dots, binned ? 1.6 : 2.2);
  if (binned) drawBins(cr, panel, fold);
  // The fitted curve: zero point and the folded term, over both cycles.
  std::vector<DevicePoint> curve;
  for (int step = 0; step <= 400; ++step) {
    const double phase = step / 200.0;
    const double value = result.model.zeroPoint + folded.amplitude * std::sin(2 * M_PI * (phase + folded.phase));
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

AmplitudeUnit amplitudeUnit(const science::DataSeries& series, bool magnitudes, const std::string& stated) {
  if (!series.unit.empty()) return AmplitudeUnit{series.unit, 1, series.unit == "mmag", series.unit};
  if (magnitudes) return AmplitudeUnit{"mmag", 1000, true, "mag"};
  if (!stated.empty()) return AmplitudeUnit{stated, 1, false, stated};
  return amplitudeUnit(false);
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
                      ImageFormat format, const FigureOptions& figure) {
  // With --fold all every term has a fold below the first; the own page grows
  // by one fold's room for each, a page of a size asked for shares its height.
  const std::size_t wanted = result.model.terms.empty() ? 0 : figure.foldAll ? result.model.terms.size() : 1;
  DefaultPage page = PREWHITEN_PAGE;
  if (!figure.heightInches && wanted > 1) page.height += static_cast<double>(wanted - 1) * (FOLD_HEIGHT + FOLD_GAP);
  const PageGeometry geometry = pageGeometry(figure, page, format);
  // A page of a size asked for holds the folds that leave every panel at
  // least MIN_PANEL_SHARE of its own height; the picture says which it left out.
  const auto shareFor = [&](std::size_t count) {
    const double more = count > 1 ? static_cast<double>(count - 1) : 0;
    return (geometry.height - 320 - more * FOLD_GAP) / (860 + more * FOLD_HEIGHT);
  };
  std::size_t folds = wanted;
  while (folds > 1 && shareFor(folds) < MIN_PANEL_SHARE) --folds;
  const double moreFolds = folds > 1 ? static_cast<double>(folds - 1) : 0;
  Canvas canvas(path, format, geometry);
  cairo_t* cr = canvas.context();
  writeTitle(cr, title, canvas.width());
  const std::string amplitudeTitle = "amplitude (" + unit.name + ")";
  const double plotWidth = canvas.width() - MARGIN_LEFT - MARGIN_RIGHT;
  // The four panels share what the titles and gaps leave, as 240, 110, 220
  // and 290 do on the picture's own page.
  const double share = (canvas.height() - 320 - moreFolds * FOLD_GAP) / (860 + moreFolds * FOLD_HEIGHT);
  const double windowTop = 50 + 240 * share + 55;
  const double residualTop = windowTop + 110 * share + 55;
  const double foldTop = residualTop + 220 * share + 85;

  // 1. The data's spectrum, each frequency found marked and named.
  const std::vector<double> data = scaled(result.dataSpectrum, unit.scale);
  const std::pair<double, double> range = plotRange(figure, result.grid.first, result.grid.at(result.grid.count - 1));
  const auto highestShown = [&](std::span<const double> values) {
    return highestWithin(values, result.grid, range.first, range.second);
  };
  const Panel dataPanel = spectrumPanel(range, 50, 240 * share, highestShown(data), plotWidth);
  drawAxes(cr, dataPanel, "frequency (cycles per day)", amplitudeTitle, true);
  drawSpectrumCurve(cr, dataPanel, result.grid, data, POWER_LINE, 1.0);
  markFrequencies(cr, dataPanel, result, unit.scale);
  writeText(cr, "data", dataPanel.right() - 6, dataPanel.top + 16, TICK_SIZE, Anchor::Right, true);

  // 2. The window of the sampling: a peak at f shows copies at f +- each of its maxima.
  drawWindow(cr, result, windowTop, 110 * share, plotWidth);

  // 3. The residuals' spectrum under the limit: S/N limit times the box noise.
  const std::vector<double> residuals = scaled(result.residualSpectrum, unit.scale);
  std::vector<double> limit = science::noiseCurve(result.residualSpectrum, result.grid, settings.box);
  for (double& value : limit) value *= settings.snr * unit.scale;
  const Panel residualPanel = spectrumPanel(range, residualTop, 220 * share,
                                            std::max(highestShown(residuals), highestShown(limit)), plotWidth);
  drawAxes(cr, residualPanel, "frequency (cycles per day)", amplitudeTitle, true);
  drawSpectrumCurve(cr, residualPanel, result.grid, residuals, WINDOW_LINE, 1.0);
  drawSpectrumCurve(cr, residualPanel, result.grid, limit, LIMIT_LINE, 1.6);
  writeText(cr, "residuals, under the S/N = " + shortNumber(settings.snr, 3) + " limit", residualPanel.right() - 6,
            residualPanel.top + 16, TICK_SIZE, Anchor::Right, true);

  // 4. The fold on the strongest frequency, when one was found.
  if (!result.model.terms.empty()) {
    for (std::size_t term = 0; term < folds; ++term) {
      const double top = foldTop + static_cast<double>(term) * (FOLD_HEIGHT * share + FOLD_GAP);
      drawFold(cr, series, result, unit, term, top, FOLD_HEIGHT * share, plotWidth);
    }
    if (folds < wanted) {
      setColour(cr, ALIAS_MARK);
      const std::string left = folds + 1 == wanted ? "the fold of f" + std::to_string(wanted)
                                                   : "the folds of f" + std::to_string(folds + 1) + " to f" +
                                                         std::to_string(wanted);
      writeText(cr, left + " left out: a taller --size has room for them",
                canvas.width() / 2, canvas.height() - 6, TICK_SIZE, Anchor::Centre);
    }
  } else {
    writeText(cr, "no frequency above the limit", canvas.width() / 2, foldTop + 135 * share, LABEL_SIZE,
              Anchor::Centre);
  }
  canvas.finish();
}

}  // namespace dft::kit
