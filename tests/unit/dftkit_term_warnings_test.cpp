// The warnings a prewhitening gives where a term may not be the star's, each
// on a small series of known truth, and the stopping rule's FAP limit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dftkit/report/batch_table.h"
#include "dftkit/report/prewhiten_json.h"
#include "dftkit/report/prewhiten_report.h"
#include "dftkit/report/prewhiten_settings.h"
#include "dftkit/report/term_warnings.h"
#include "dftkit/science/prewhitening.h"
#include "synthetic_series.h"

namespace dft::kit {
using namespace dft::science;
namespace {

using dft::testing::nightlyTimes;
using dft::testing::synthetic;

// The kinds warned of for term `term` (0 for f1).
std::vector<WarningKind> kindsOf(const std::vector<TermWarning>& warnings, std::optional<std::size_t> term) {
  std::vector<WarningKind> kinds;
  for (const TermWarning& warning : warnings) {
    if (warning.term == term) kinds.push_back(warning.kind);
  }
  return kinds;
}

bool has(const std::vector<WarningKind>& kinds, WarningKind kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

struct WarnedRun {
  DataSeries series;
  PrewhitenSettings settings;
  Prewhitening result;
  std::vector<TermWarning> warnings;
  WarnedRun(DataSeries data, PrewhitenRequest request) : series(std::move(data)) {
    settings = prewhitenSettings(request, series);
    result = prewhiten(series, settings);
    warnings = termWarnings(result, settings);
  }
};

// Two sites five hours apart in longitude, on the same nights, the second
// 0.1 brighter in its zero point, beside a star's term: the offset comes out
// as terms at multiples of the window's 1 c/d maximum, each warned of with
// --set in the message; the star's own term is not.
DataSeries twoSites(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> times;
  std::vector<bool> second;
  for (int night = 0; night < 60; ++night) {
    if (unit(random) > 0.7) continue;
    for (int k = 0; k < 4; ++k) {
      const bool east = k >= 2;
      times.push_back(night + (east ? 0.3 : 0.1) + 0.2 * unit(random));
      second.push_back(east);
    }
  }
  DataSeries series = synthetic(times, {{3.4567, 0.05, 0.7}}, 0.005, random);
  for (std::size_t j = 0; j < times.size(); ++j) series.values[j] += second[j] ? 0.1 : 0;
  return series;
}

TEST(TermWarningsTest, ATermAtTheWindowsMaximum) {
  PrewhitenRequest request;
  request.count = 6;
  const WarnedRun run(twoSites(4), request);
  const std::string table = prewhitenTable("N.DAT", run.series, run.result, run.settings, TableFormat::Text);
  std::size_t star = run.result.found.size(), windowTerms = 0;
  for (std::size_t i = 0; i < run.result.found.size(); ++i) {
    if (std::abs(run.result.found[i].fit.frequency - 3.4567) < 0.01) star = i;
    windowTerms += has(kindsOf(run.warnings, i), WarningKind::WindowTerm);
  }
  ASSERT_LT(star, run.result.found.size()) << table;
  EXPECT_FALSE(has(kindsOf(run.warnings, star), WarningKind::WindowTerm)) << table;
  EXPECT_GE(windowTerms, 1u) << table;
  const auto warning = std::find_if(run.warnings.begin(), run.warnings.end(),
                                    [](const TermWarning& w) { return w.kind == WarningKind::WindowTerm; });
  ASSERT_NE(warning, run.warnings.end()) << table;
  EXPECT_NE(warning->message.find("maximum of the spectral window"), std::string::npos) << warning->message;
  EXPECT_NE(warning->message.find("--set"), std::string::npos) << warning->message;
}

// Three sites around the globe, each a third of the day, with offsets of
// +0.12 and -0.07: the window at 1 c/d is low, yet the offsets' terms at the
// day's multiples are warned of, and the star's is not.
TEST(TermWarningsTest, ThreeSitesAroundTheGlobe) {
  std::mt19937_64 random(14);
  std::uniform_real_distribution<double> unit(0, 1);
  const double offsets[] = {0, 0.12, -0.07};
  std::vector<double> times, shifts;
  for (int night = 0; night < 40; ++night) {
    for (int site = 0; site < 3; ++site) {
      if (unit(random) > 0.7) continue;
      for (int k = 0; k < 12; ++k) {
        times.push_back(night + site / 3.0 + 0.25 * unit(random));
        shifts.push_back(offsets[site]);
      }
    }
  }
  DataSeries series = synthetic(times, {{3.4567, 0.025, 0.7}}, 0.004, random);
  for (std::size_t j = 0; j < times.size(); ++j) series.values[j] += shifts[j];
  PrewhitenRequest request;
  request.fmax = 20;
  request.count = 3;
  const WarnedRun run(series, request);
  const std::string table = prewhitenTable("G.DAT", run.series, run.result, run.settings, TableFormat::Text);
  ASSERT_EQ(run.result.found.size(), 3u) << table;
  for (std::size_t i = 0; i < 3; ++i) {
    const double frequency = run.result.found[i].fit.frequency;
    const bool atADay = std::abs(frequency - std::round(frequency)) < 0.01;
    EXPECT_EQ(has(kindsOf(run.warnings, i), WarningKind::WindowTerm), atADay) << table;
  }
  EXPECT_NEAR(run.result.found[0].fit.frequency, 1, 0.01) << table;
}

// A second term 0.8 / T from the first: passed over and said so by default,
// the loop going on; taken and marked with --allow-unresolved.
TEST(TermWarningsTest, ACandidateUnresolvedFromATerm) {
  std::mt19937_64 random(6);
  const std::vector<double> times = nightlyTimes(random, 300);
  const double span = times.back() - times.front();
  const DataSeries series =
      synthetic(times, {{2.3, 1.0, 0.1}, {2.3 + 0.8 / span, 0.6, 0.6}, {5.71, 0.5, 0.3}}, 0.1, random);
  const WarnedRun plain(series, {});
  for (std::size_t i = 0; i < plain.result.found.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_GE(std::abs(plain.result.found[i].fit.frequency - plain.result.found[j].fit.frequency) * span,
                UNRESOLVED_WIDTHS);
    }
  }
  ASSERT_FALSE(plain.result.passedOver.empty());
  EXPECT_TRUE(has(kindsOf(plain.warnings, std::nullopt), WarningKind::Unresolved));
  const bool foundThird = std::any_of(plain.result.found.begin(), plain.result.found.end(),
                                      [](const FoundFrequency& f) { return std::abs(f.fit.frequency - 5.71) < 0.01; });
  EXPECT_TRUE(foundThird) << "the loop goes on past the unresolved candidate";
  PrewhitenRequest allow;
  allow.allowUnresolved = true;
  const WarnedRun taken(series, allow);
  bool marked = false;
  for (std::size_t i = 0; i < taken.result.found.size(); ++i) marked |= has(kindsOf(taken.warnings, i), WarningKind::Unresolved);
  EXPECT_TRUE(marked);
  EXPECT_TRUE(taken.result.passedOver.empty());
}

// Two terms 1.2 / T apart: the second's peak, dragged by the first's
// sidelobe, stands clear of it and is taken; the fit draws it back to 1.2 /
// T, unresolved, and it is marked so though it was never passed over.
TEST(TermWarningsTest, ATermTheFitDrewWithinReachOfAnother) {
  std::mt19937_64 random(710);
  std::uniform_real_distribution<double> over(0, 100);
  std::vector<double> times(300);
  for (double& time : times) time = over(random);
  std::sort(times.begin(), times.end());
  const double span = times.back() - times.front();
  const DataSeries series = synthetic(times, {{0.8, 1.0, 0.1}, {0.8 + 1.2 / span, 0.6, 0.4}}, 0.1, random);
  PrewhitenRequest request;
  request.fmax = 5;
  request.count = 2;
  const WarnedRun run(series, request);
  const std::string table = prewhitenTable("P.DAT", run.series, run.result, run.settings, TableFormat::Text);
  ASSERT_EQ(run.result.found.size(), 2u) << table;
  const FoundFrequency& second = run.result.found[1];
  EXPECT_FALSE(second.unresolvedFrom.has_value()) << table;
  EXPECT_LT(std::abs(second.fit.frequency - run.result.found[0].fit.frequency) * span, UNRESOLVED_WIDTHS) << table;
  EXPECT_TRUE(has(kindsOf(run.warnings, 1), WarningKind::Unresolved)) << table;
  EXPECT_FALSE(has(kindsOf(run.warnings, 0), WarningKind::Unresolved)) << table;
  EXPECT_NE(table.find("  [unresolved]\n"), std::string::npos) << table;
  EXPECT_NE(table.find("warning (unresolved): f2 at "), std::string::npos) << table;
}

// A real term just above --fmax leaks in at the range's top.
TEST(TermWarningsTest, AStrongerTermBeyondTheRangesTop) {
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> over(0, 100);
  std::vector<double> times(300);
  for (double& time : times) time = over(random);
  std::sort(times.begin(), times.end());
  const double span = times.back() - times.front();
  PrewhitenRequest request;
  request.fmax = 4.0;
  const WarnedRun run(synthetic(times, {{4.0 + 0.7 / span, 1.0, 0.3}}, 0.1, random), request);
  ASSERT_FALSE(run.result.found.empty());
  EXPECT_TRUE(has(kindsOf(run.warnings, 0), WarningKind::RangeEdge));
}

// A term near the Nyquist frequency of a regular cadence.
TEST(TermWarningsTest, ATermAtTheNyquistFrequency) {
  std::mt19937_64 random(10);
  std::vector<double> times;
  for (int k = 0; k < 2000; ++k) times.push_back(k / 48.0);  // 30-min cadence, 41.7 d
  const double span = times.back() - times.front();
  const WarnedRun run(synthetic(times, {{24 - 0.5 / span, 0.5, 0.3}, {3.1, 0.5, 0.1}}, 0.1, random), {});
  ASSERT_GE(run.result.found.size(), 2u);
  EXPECT_EQ(run.settings.range.basis, RangeBasis::Cadence);
  EXPECT_TRUE(has(kindsOf(run.warnings, 0), WarningKind::NyquistMirror));
  EXPECT_FALSE(has(kindsOf(run.warnings, 1), WarningKind::NyquistMirror));
}

// Faded and moved: a term whose final S/N fell below the limit, and one the
// later fits carried more than 1 / T from where it was taken. The loop's
// result is held to a stricter limit and its taking place set back, as
// later terms would leave it.
TEST(TermWarningsTest, FadedAndMovedTerms) {
  std::mt19937_64 random(12);
  WarnedRun run(synthetic(nightlyTimes(random, 200), {{0.71, 1.0, 0.2}, {2.93, 0.3, 0.5}}, 0.3, random), {});
  ASSERT_EQ(run.result.found.size(), 2u);
  EXPECT_TRUE(kindsOf(run.warnings, 1).empty());
  PrewhitenSettings strict = run.settings;
  strict.snr = run.result.found[1].snr + 1;
  EXPECT_TRUE(has(kindsOf(termWarnings(run.result, strict), 1), WarningKind::Faded));
  EXPECT_FALSE(has(kindsOf(termWarnings(run.result, strict), 0), WarningKind::Faded));
  run.result.found[0].takenAt -= 1.2 / run.result.span;
  EXPECT_TRUE(has(kindsOf(termWarnings(run.result, run.settings), 0), WarningKind::Moved));
}

// Red noise: the correlated residuals, a warning of the run.
TEST(TermWarningsTest, CorrelatedResidualsInEveryFormat) {
  std::mt19937_64 random(13);
  const std::vector<double> times = nightlyTimes(random, 300);
  const WarnedRun run(dft::testing::redNoise(times, {{1.37, 1.0, 0.1}}, 0.3, 0.1, random), {});
  ASSERT_GT(run.result.correlationFactor, 1.5);
  EXPECT_TRUE(has(kindsOf(run.warnings, std::nullopt), WarningKind::Correlated));
  SeriesReport input;
  input.name = "R.DAT";
  const nlohmann::json document = nlohmann::json::parse(prewhitenJson({input, run.series, run.result, run.settings}));
  ASSERT_TRUE(document["warnings"].is_array());
  bool correlated = false;
  for (const nlohmann::json& warning : document["warnings"]) {
    EXPECT_TRUE(warning["message"].is_string());
    correlated |= warning["kind"] == "correlated" && warning["term"].is_null();
  }
  EXPECT_TRUE(correlated);
  // On each term's row too, where the CSV and batch tables hold warnings.
  ASSERT_FALSE(run.result.found.empty());
  for (const nlohmann::json& term : document["terms"]) {
    EXPECT_NE(term["warnings"].get<std::string>().find("correlated"), std::string::npos) << term.dump();
  }
  const std::string csv = prewhitenTable("R.DAT", run.series, run.result, run.settings, TableFormat::Csv);
  EXPECT_NE(csv.find("\nf1,"), std::string::npos) << csv;
  EXPECT_NE(csv.substr(csv.find("\nf1,")).find(",correlated,"), std::string::npos) << csv;
  const std::vector<BatchRow> rows = prewhitenRows("R.DAT", run.series, run.result, run.settings);
  EXPECT_EQ(std::get<std::string>(rows.front().cells[rows.front().cells.size() - 2]), "correlated");
  EXPECT_NE(document["search"]["range"]["text"].get<std::string>().find(" c/d, from the "), std::string::npos);
}

// The table, CSV and JSON carry each term's warnings.
TEST(TermWarningsTest, EveryFormatCarriesTheTermsWarnings) {
  PrewhitenRequest request;
  request.count = 6;
  const WarnedRun run(twoSites(4), request);
  const auto warned = std::find_if(run.warnings.begin(), run.warnings.end(),
                                   [](const TermWarning& w) { return w.kind == WarningKind::WindowTerm; });
  ASSERT_NE(warned, run.warnings.end());
  const std::string name = "f" + std::to_string(*warned->term + 1);
  const std::string text = prewhitenTable("N.DAT", run.series, run.result, run.settings, TableFormat::Text);
  EXPECT_NE(text.find("[window-term"), std::string::npos) << text;
  EXPECT_NE(text.find("\nwarning (window-term): " + name + " at "), std::string::npos) << text;
  const std::string csv = prewhitenTable("N.DAT", run.series, run.result, run.settings, TableFormat::Csv);
  EXPECT_NE(csv.find(",mark,warnings,epoch,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("window-term"), std::string::npos) << csv;
  SeriesReport input;
  input.name = "N.DAT";
  const nlohmann::json document = nlohmann::json::parse(prewhitenJson({input, run.series, run.result, run.settings}));
  EXPECT_NE(document["terms"][*warned->term]["warnings"].get<std::string>().find("window-term"), std::string::npos);
  bool listed = false;
  for (const nlohmann::json& warning : document["warnings"]) listed |= warning["kind"] == "window-term" && warning["term"] == name;
  EXPECT_TRUE(listed);
}

TEST(TermWarningsTest, FloatTimes) {
  EXPECT_TRUE(floatTimesWarning(2459000.5, 0.5));
  EXPECT_FALSE(floatTimesWarning(100, 5));
  const std::optional<TermWarning> warning = floatTimesWarning(2459000.5, 5);
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->kind, WarningKind::FloatTimes);
  EXPECT_NE(warning->message.find("subtract an epoch"), std::string::npos) << warning->message;
}

// Over fixed-seed noise series with a loose S/N limit, every term kept has
// its FAP within the limit, and a loop that stopped on the FAP had a
// candidate that passed the S/N limit.
TEST(FapLimitTest, AKeptTermsFapIsWithinTheLimit) {
  std::mt19937_64 random(77);
  int stoppedOnFap = 0;
  for (int series = 0; series < 40; ++series) {
    PrewhitenRequest request;
    request.snr = 2;
    request.fap = 0.3;
    const WarnedRun run(synthetic(nightlyTimes(random, 120), {}, 1.0, random), request);
    for (const FoundFrequency& found : run.result.found) EXPECT_LE(found.fap, request.fap);
    if (run.result.stop == StopReason::FalseAlarm) {
      ++stoppedOnFap;
      EXPECT_GT(run.result.next->fap, request.fap);
      EXPECT_GE(run.result.next->snr, request.snr);
      EXPECT_NE(stopText(run.result, run.settings).find("FAP"), std::string::npos);
    }
  }
  EXPECT_GT(stoppedOnFap, 0);
}

}  // namespace
}  // namespace dft::kit
