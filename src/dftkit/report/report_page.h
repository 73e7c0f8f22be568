// The interactive report of a prewhitening run: one HTML page that holds
// everything it shows (its data, its script, the plotting library and that
// library's licence) and asks the network for nothing, so that it opens
// offline, is mailed as one file and shows the same years later.
#pragma once

#include <cstddef>
#include <string>

#include "dftkit/report/prewhiten_report.h"

namespace dft::kit {

/// Spectra, windows and folds longer than this many points are sent thinned
/// (sent_curve.h), so that a page of 10^6 frequencies a step stays a few
/// megabytes and opens in a moment; the page says so.
inline constexpr std::size_t MOST_SENT_POINTS = 1u << 18;
/// The most observations a fold sends; more are sent as an even sample.
inline constexpr std::size_t MOST_FOLD_POINTS = 20'000;
/// The points of a S/N limit curve: the box noise is smooth at this scale.
inline constexpr std::size_t LIMIT_CURVE_POINTS = 2'000;

/// What the page shows besides the run.
struct ReportPageSettings {
  bool magnitudes = false;  ///< amplitudes in mmag, folds brighter upwards
};

/// The page: the amplitude spectrum of the data and after each term taken
/// away (the final model's first k terms, the last one the run's own
/// residuals), with the S/N limit (snr x the box noise of the final
/// residuals' spectrum, as the table judges each term), to zoom, pan
/// and read at a cursor; the spectral window; the fold of each term (the data
/// less every other term against the term's phase from the epoch, with the
/// term's curve); the table of terms (sortable, copyable as CSV and LaTeX);
/// the settings and every warning. Needs plottingLibraryEmbedded(); without
/// it throws std::logic_error. The data sit in a <script
/// type="application/json" id="report-data"> as packed floats (packed_numbers.h).
std::string reportPage(const PrewhitenRun& run, const ReportPageSettings& settings);

/// `text` safe inside an HTML element or a quoted attribute: "a<b & \"c\"" ->
/// "a&lt;b &amp; &quot;c&quot;".
std::string htmlEscaped(std::string_view text);

}  // namespace dft::kit
