/*
 * Builds the interactive report as a single HTML text with its data, styles and scripts inside.
 * reportPage writes the fixed markup and puts the result of pageData, one JSON object, into a
 * script element ahead of the code. pageData settles the unit and scale once and hands the scale
 * to the spectra, the limit and the folds, so that these share one unit. Long curves are thinned
 * and folds sampled to bound the page's size, and warnings tells the reader when that happened.
 */
#include "dftkit/report/report_page.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>
#include <stdexcept>

#include "dftkit/io/number_text.h"
#include "dftkit/report/input_summary.h"
#include "dftkit/report/json_text.h"
#include "dftkit/report/packed_numbers.h"
#include "dftkit/report/paper_table.h"
#include "dftkit/report/recommended_error.h"
#include "dftkit/report/report_assets.h"
#include "dftkit/report/sent_curve.h"
#include "dftkit/report/term_tables.h"
#include "dftkit/report/term_warnings.h"
#include "dftkit/science/amplitude_spectrum.h"
#include "dftkit/science/residual_correlation.h"
#include "dftkit/science/significance.h"

namespace dft::kit {
namespace {

using json = nlohmann::ordered_json;

// Nothing the page holds may come from elsewhere: scripts and styles inline
// only, pictures only as data, no fetch, frame, font or form target.
constexpr const char* CONTENT_POLICY =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
    "base-uri 'none'; form-action 'none'";

// A curve without an index list gets null for it, which keeps it distinct from a packed list;
// count tells how many values the packed text holds.
json packedCurve(const SentCurve& curve) {
  return json{{"indices", curve.indices.empty() ? json(nullptr) : json(packedIndices(curve.indices))},
              {"values", packedFloats(curve.values)},
              {"count", curve.values.size()}};
}

// The set of observation j: 0 for a series of one set.
std::size_t setOf(const science::DataSeries& series, std::size_t j) { return series.sets.empty() ? 0 : series.sets[j]; }

// "f1..f3" for the first three terms taken away.
std::string stepLabel(std::size_t taken) {
  if (taken == 0) return "the data";
  // A case of its own, so that one term does not read "f1..f1".
  if (taken == 1) return "less f1";
  return "less f1..f" + std::to_string(taken);
}

// The spectra of the data less the final model's first k terms, k = 0 to K
// (the last is the run's own residual spectrum).
json stepSpectra(const PrewhitenRun& run, double scale) {
  const science::Prewhitening& result = run.result;
  const science::DataSeries& series = run.series;
  // With K = 3 the list becomes the data, the data less f1, less f1..f2 (both computed below) and
  // the residual spectrum: four entries. With K = 1 nothing is computed, and with K = 0 the data
  // stand alone. The place in the list is the number of terms taken, which stepLabel relies on.
  std::vector<std::vector<double>> spectra{result.dataSpectrum};
  if (result.found.size() > 1) {
    // Made once ahead of the loop, since times, weights and grid are the same for each step and
    // only the values change.
    science::AmplitudeSpectra planned(series.times, series.weights(), result.grid);
    // A copy of the whole final model: zero points stay in while the list of terms is replaced, so
    // each step also takes the sets' levels away.
    science::SinusoidModel partial = result.model;
    for (std::size_t taken = 1; taken < result.found.size(); ++taken) {
      // The terms carry their final fitted values, not those they had when the search first found
      // them.
      partial.terms.assign(result.model.terms.begin(), result.model.terms.begin() + static_cast<std::ptrdiff_t>(taken));
      std::vector<double> rest(series.values.size());
      for (std::size_t j = 0; j < rest.size(); ++j)
        rest[j] = series.values[j] - partial.at(series.times[j], setOf(series, j));
      spectra.push_back(planned.amplitudes(rest));
    }
  }
  if (!result.found.empty()) spectra.push_back(result.residualSpectrum);
  json steps = json::array();
  for (std::size_t taken = 0; taken < spectra.size(); ++taken) {
    std::vector<double>& spectrum = spectra[taken];
    // Scaled in place before thinning; the vectors are this function's own copies, so the result
    // keeps its units.
    for (double& value : spectrum) value *= scale;
    steps.push_back(
        json{{"label", stepLabel(taken)}, {"spectrum", packedCurve(thinnedCurve(spectrum, MOST_SENT_POINTS))}});
  }
  return steps;
}

// The S/N limit as the table judges a term: snr times the box noise of the
// final residuals' spectrum (of the data when nothing was found).
json limitCurve(const PrewhitenRun& run, double scale) {
  const science::Prewhitening& result = run.result;
  const std::vector<double>& residual = result.found.empty() ? result.dataSpectrum : result.residualSpectrum;
  std::vector<double> limit = science::noiseCurve(residual, result.grid, run.settings.box);
  for (double& value : limit) value *= run.settings.snr * scale;
  // The integer division gives 0 for a grid shorter than LIMIT_CURVE_POINTS, hence the floor of 1.
  return packedCurve(sampledCurve(limit, std::max<std::size_t>(1, result.grid.count / LIMIT_CURVE_POINTS)));
}

// Every how many observations a fold shows one: at most MOST_FOLD_POINTS.
std::size_t foldStride(std::size_t observations) { return (observations + MOST_FOLD_POINTS - 1) / MOST_FOLD_POINTS; }

// The data less every other term against the term's phase from the epoch,
// in phase order; an even sample of at most MOST_FOLD_POINTS.
json foldOf(const PrewhitenRun& run, std::size_t index, double scale) {
  const science::Prewhitening& result = run.result;
  const science::DataSeries& series = run.series;
  // The other terms, and each later set's level against set 0's, taken away:
  // the fold stands at set 0's level, where its curve is drawn.
  science::SinusoidModel others = result.model;
  // Must come before the zero point is cleared. With a zero point of 10 and a later set at 10.3,
  // that set's level becomes 0.3 and set 0's becomes 0, so subtracting lowers the later set by 0.3
  // and leaves set 0 where it was.
  for (double& level : others.laterZeroPoints) level -= others.zeroPoint;
  others.zeroPoint = 0;
  // Only the copy loses the term; the reference below reads the untouched model, so the index
  // still fits there.
  others.terms.erase(others.terms.begin() + static_cast<std::ptrdiff_t>(index));
  const science::Sinusoid& term = result.model.terms[index];
  const std::size_t every = foldStride(series.times.size());
  std::vector<std::pair<double, double>> points;
  for (std::size_t j = 0; j < series.times.size(); j += every) {
    // Taking the floor away, not the whole part, keeps times before the epoch right: -0.25 cycles
    // becomes phase 0.75.
    const double cycles = term.frequency * (series.times[j] - result.epoch);
    points.emplace_back(cycles - std::floor(cycles), series.values[j] - others.at(series.times[j], setOf(series, j)));
  }
  // Pairs sort by phase first, then by value, so equal phases still come in a fixed order.
  std::sort(points.begin(), points.end());
  std::vector<double> phases, values;
  for (const auto& [phase, value] : points) {
    phases.push_back(phase);
    values.push_back(value * scale);
  }
  // Terms are counted from 0 here and named from f1. "observations" is the size of the whole
  // series, "count" the number of points in this fold, which is smaller when the stride is above
  // 1.
  return json{{"name", "f" + std::to_string(index + 1)},
              {"frequency", term.frequency},
              {"amplitude", term.amplitude * scale},
              {"phase", term.phase},
              {"zero_point", result.model.zeroPoint * scale},
              {"observations", series.times.size()},
              {"phases", packedFloats(phases)},
              {"values", packedFloats(values)},
              {"count", phases.size()}};
}

json tableObject(const PrewhitenRun& run) {
  json rows = json::array();
  for (const PaperRow& row : paperRows(run.result)) {
    json keys = json::array();
    // JSON has no NaN or infinity, so a key that is not finite goes out as null.
    for (double key : row.keys) keys.push_back(std::isfinite(key) ? json(key) : json(nullptr));
    rows.push_back(json{{"cells", row.cells}, {"keys", keys}});
  }
  return json{{"columns", PAPER_COLUMNS},
              {"rows", rows},
              {"note", recommendedErrorNote(run.result)},
              {"csv", prewhitenTable(run, TableFormat::Csv)},
              {"latex", latexTable(run.input.name, run.result)}};
}

// Everything a reader should know before trusting what the page shows.
std::vector<std::string> warnings(const PrewhitenRun& run) {
  const science::Prewhitening& result = run.result;
  std::vector<std::string> said;
  // The warnings every format gives, where a term may not be the star's.
  for (const TermWarning& warning : termWarnings(result, run.settings)) {
    // Left out here because the correlation is told below in its own words, with its factor D.
    if (warning.kind != WarningKind::Correlated) {
      said.push_back(std::string(warningName(warning.kind)) + ": " + warning.message);
    }
  }
  if (result.correlationFactor > science::CORRELATED_RESIDUALS) {
    said.push_back("The residuals are correlated (D = " + printfText("%.2f", result.correlationFactor) +
                   "): the analytic and least-squares errors are too small; trust _corr or --mc.");
  }
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    const science::FoundFrequency& found = result.found[i];
    if (found.alias && found.alias->close) {
      said.push_back("f" + std::to_string(i + 1) + ": its alias at " + printfText("%.5f", found.alias->frequency) +
                     " c/d stands almost as high; the choice between them is uncertain.");
    }
  }
  if (result.monteCarloFailed > 0) {
    said.push_back(std::to_string(result.monteCarloFailed) +
                   " of the Monte-Carlo refits did not converge and were left out.");
  }
  // Just these two ways of stopping are warned of; summaryLine gives the reason for stopping in
  // every case.
  if (result.stop == science::StopReason::TermLimit || result.stop == science::StopReason::NotConverged) {
    said.push_back(stopText(result, run.settings) + ".");
  }
  // Each run gives two points, its lowest and its highest, so there is room for MOST_SENT_POINTS /
  // 2 runs and the run length is the count divided by that, rounded up. Were the limit 4000, a
  // grid of 10001 would give (10001 + 1999) / 2000 = 6. The sentence holds only while thinnedCurve
  // splits the spectrum the same way.
  if (result.grid.count > MOST_SENT_POINTS) {
    said.push_back(
        "The spectra have " + std::to_string(result.grid.count) +
        " frequencies; the page holds the lowest and "
        "highest point of each run of " +
        std::to_string((result.grid.count + MOST_SENT_POINTS / 2 - 1) / (MOST_SENT_POINTS / 2)) +
        " of them, so every peak is at its own frequency and height, but the noise between is drawn coarser.");
  }
  if (const std::size_t observations = run.series.times.size(); observations > MOST_FOLD_POINTS) {
    const std::size_t every = foldStride(observations);
    // The rounded-up division counts the observations foldOf visits: 7 taken in steps of 3 are
    // numbers 0, 3 and 6, and (7 + 2) / 3 = 3.
    said.push_back("The folds show one observation in " + std::to_string(every) + ", " +
                   std::to_string((observations + every - 1) / every) + " of the " + std::to_string(observations) +
                   ".");
  }
  return said;
}

json pageData(const PrewhitenRun& run, const ReportPageSettings& settings) {
  const science::Prewhitening& result = run.result;
  // Values made relative carry their unit already; magnitudes are shown in mmag.
  const bool relative = !run.series.unit.empty();
  // Scale and unit must be chosen alike: 1000 goes with "mmag", and 1 with the series' own unit or
  // with none. An amplitude of 0.012 mag is shown as 12 mmag.
  const double scale = settings.magnitudes && !relative ? 1000 : 1;
  const std::string unit = relative ? run.series.unit : settings.magnitudes ? "mmag" : "";
  json folds = json::array();
  for (std::size_t i = 0; i < result.found.size(); ++i) folds.push_back(foldOf(run, i, scale));
  json found = json::array();
  for (const science::FoundFrequency& term : result.found) found.push_back(term.fit.frequency);
  // The object is an ordered_json, so the keys are written in the order given here.
  return json{{"name", run.input.name},
              {"unit", unit},
              {"brighterUp", settings.magnitudes},
              {"snr", run.settings.snr},
              {"grid", {{"first", result.grid.first}, {"step", result.grid.step}, {"count", result.grid.count}}},
              {"found", found},
              {"steps", stepSpectra(run, scale)},
              {"limit", limitCurve(run, scale)},
              {"window", packedCurve(thinnedCurve(result.window, MOST_SENT_POINTS))},
              {"windowMaxima", result.windowMaxima},
              {"folds", folds},
              {"table", tableObject(run)},
              {"warnings", warnings(run)}};
}

// JSON inside a <script> element: no '<' at all, so that neither "</script"
// nor "<!--" can change how the element is read; JSON reads "\u003c" as '<'.
// ('<' stands only inside strings in JSON.)
std::string scriptSafe(const std::string& text) {
  std::string safe;
  // A first guess at the size: each '<' grows to six characters, and the string then extends
  // itself.
  safe.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string summaryLine(const PrewhitenRun& run) {
  const science::Prewhitening& result = run.result;
  // Reads like "1200 observations over 27.4 d; 3 frequencies found; ", followed by the reason for
  // stopping.
  return std::to_string(run.series.times.size()) + " observations over " + printfText("%.6g", result.span) + " d; " +
         std::to_string(result.found.size()) + (result.found.size() == 1 ? " frequency" : " frequencies") + " found; " +
         stopText(result, run.settings);
}

}  // namespace

// One pass over the input, so the '&' of a replacement is not escaped again: "a<b & c" becomes
// "a&lt;b &amp; c". Both kinds of quote are replaced, which lets the result stand inside a quoted
// attribute too. Other bytes pass unchanged, so UTF-8 text stays whole.
std::string htmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string reportPage(const PrewhitenRun& run, const ReportPageSettings& settings) {
  // A caller should ask plottingLibraryEmbedded() first; a logic_error marks this as a mistake of
  // the program, not of the user's input.
  if (!plottingLibraryEmbedded()) throw std::logic_error("this build holds no plotting library for the report");
  // Escaped once for both places it is used, the title element and the heading.
  const std::string title = htmlEscaped(run.input.name + ": prewhitening");
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The policy goes in unescaped: it holds single quotes alone, which do not end the double-quoted
  // attribute. It stands ahead of the styles and scripts because a policy in a meta element does
  // not govern what comes before it.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(CONTENT_POLICY) + "\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<meta name=\"generator\" content=\"dftkit report\">\n";
  page += "<title>" + title + "</title>\n";
  page += "<style>\n" + std::string(plottingLibraryStyle()) + "\n</style>\n";
  // Follows the library's style, so that the page's own rules win where both are equally specific.
  page += "<style>\n" + std::string(reportPageStyle()) + "</style>\n</head>\n<body>\n";
  page += "<header><h1>" + title + "</h1><p id=\"summary\">" + htmlEscaped(summaryLine(run)) + "</p></header>\n";
  // The list is written empty; the warnings themselves travel in the JSON data below.
  page += "<section id=\"warnings\"><h2>Warnings</h2><ul id=\"warning-list\"></ul></section>\n";
  page +=
      "<section><h2>Amplitude spectrum</h2>\n<div class=\"controls\"><label>spectrum of "
      "<select id=\"step\"></select></label> <button id=\"pan-left\" type=\"button\">&#9664;</button>"
      "<button id=\"pan-right\" type=\"button\">&#9654;</button> <button id=\"whole-range\" "
      "type=\"button\">whole range</button> <span class=\"hint\">drag to zoom, wheel to zoom about the cursor, "
      "arrows to pan</span></div>\n<div id=\"readout\" class=\"readout\">&nbsp;</div>\n"
      "<div id=\"spectrum-plot\" class=\"plot\"></div></section>\n";
  page +=
      "<section><h2>Spectral window</h2><div id=\"window-readout\" class=\"readout\">&nbsp;</div>"
      "<div id=\"window-plot\" class=\"plot\"></div></section>\n";
  page += "<section><h2>Folds</h2><div id=\"fold-plots\" class=\"folds\"></div></section>\n";
  page +=
      "<section><h2>Frequencies</h2><table id=\"term-table\"></table><p id=\"table-note\" class=\"note\"></p>\n"
      "<div class=\"controls\"><button id=\"copy-csv\" type=\"button\">copy as CSV</button> <button "
      "id=\"copy-latex\" type=\"button\">copy as LaTeX</button> <span id=\"copy-state\"></span></div>\n"
      "<textarea id=\"copied\" readonly rows=\"6\" aria-label=\"the copied table\"></textarea></section>\n";
  // The table is plain text, so it is escaped and set in a pre element, which keeps its columns
  // aligned.
  page += "<section><h2>Settings</h2><pre id=\"settings\">" + htmlEscaped(compactTable(run)) + "</pre></section>\n";
  page += "<footer><details><summary>Plotting by uPlot (MIT licence)</summary><pre id=\"licence\">" +
          htmlEscaped(plottingLibraryLicence()) + "</pre></details></footer>\n";
  // Not htmlEscaped: a browser does not decode entities inside a script element, so they would end
  // up in the data. The JSON type keeps the browser from running it as code.
  page += "<script type=\"application/json\" id=\"report-data\">" + scriptSafe(jsonText(pageData(run, settings))) +
          "</script>\n";
  // The order matters: inline scripts run as soon as they are read. The elements and the data
  // already stand above, and the library comes first because it defines the global uPlot. Both
  // scripts go in as they are, so neither may contain "</script".
  page += "<script>\n" + std::string(plottingLibraryScript()) + "\n</script>\n";
  page += "<script>\n" + std::string(reportPageScript()) + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace dft::kit
