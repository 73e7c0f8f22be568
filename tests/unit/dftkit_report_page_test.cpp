// The report's page as bytes: everything embedded (data, script, the
// plotting library and its licence), nothing it would fetch, a name that
// cannot break out of its element, the data decoding to the run's own
// spectra, and long spectra thinned with every peak kept.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "dftkit/report/packed_numbers.h"
#include "dftkit/report/report_assets.h"
#include "dftkit/report/report_page.h"
#include "dftkit/report/sent_curve.h"
#include "synthetic_series.h"

namespace dft::kit {
namespace {

using dft::testing::defaultSettings;
using dft::testing::nightlyTimes;
using dft::testing::synthetic;

struct PageRun {
  science::DataSeries series;
  science::PrewhitenSettings settings;
  science::Prewhitening result;
  SeriesReport input;
  PrewhitenRun view() const { return PrewhitenRun{input, series, result, settings}; }
};

PageRun twoTerms(const std::string& name, double oversample = 10) {
  std::mt19937_64 random(3);
  PageRun run;
  run.series = synthetic(nightlyTimes(random, 240), {{0.8131, 0.3, 0.1}, {1.4417, 0.12, 0.6}}, 0.02, random);
  run.settings = defaultSettings(run.series);
  run.settings.grid = *science::searchGrid(run.series, 0, std::nullopt, oversample);
  run.settings.count = 2;
  run.result = science::prewhiten(run.series, run.settings);
  run.input.name = name;
  run.input.used = run.series.times.size();
  return run;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

nlohmann::json pageData(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const std::size_t start = page.find(open) + open.size();
  return nlohmann::json::parse(page.substr(start, page.find("</script>", start) - start));
}

// Base64 back to floats, as the page's script reads them.
std::vector<float> unpackedFloats(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<std::uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  std::vector<float> values;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::uint32_t word = 0;
    for (int k = 3; k >= 0; --k) word = word << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    values.push_back(std::bit_cast<float>(word));
  }
  return values;
}

class ReportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plottingLibraryEmbedded()) GTEST_SKIP() << "this build holds no plotting library (tools/install-deps test)";
  }
};

TEST_F(ReportPageTest, HoldsEverythingAndAsksForNothing) {
  const PageRun run = twoTerms("star.dat");
  const std::string page = reportPage(run.view(), {});
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << page.substr(0, 80);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  // The policy that forbids every load from elsewhere, in the page itself.
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "),
            std::string::npos);
  // Nothing to fetch: no element with a source or a link, no style loading a URL.
  for (const char* fetching : {"<script src", " src=", " href=", "<link", "<iframe", "<img", "url(", "@import",
                               "fetch(", "XMLHttpRequest", "importScripts"}) {
    EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
  }
  // The only address is the library's own home in its licence comment.
  for (const std::string scheme : {"http://", "https://"}) {
    for (std::size_t at = page.find(scheme); at != std::string::npos; at = page.find(scheme, at + 1)) {
      const std::size_t end = page.find_first_of(" \t\r\n\"')", at);
      const std::string address = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
      EXPECT_EQ(address, "https://github.com/leeoniya/uPlot") << address;
    }
  }
  // The library, its style, its licence and the page's own script, all inline.
  EXPECT_NE(page.find(std::string(plottingLibraryScript())), std::string::npos);
  EXPECT_NE(page.find(std::string(plottingLibraryStyle())), std::string::npos);
  EXPECT_NE(page.find("<pre id=\"licence\">The MIT License (MIT)"), std::string::npos);
  EXPECT_NE(page.find("Permission is hereby granted, free of charge"), std::string::npos);
  EXPECT_NE(page.find(std::string(reportPageScript())), std::string::npos);
  EXPECT_EQ(occurrences(page, "<script"), 3u);  // the data, the library, the page's script
  EXPECT_EQ(occurrences(page, "</script>"), 3u);
}

TEST_F(ReportPageTest, TheDataAreTheRunsOwn) {
  const PageRun run = twoTerms("star.dat");
  const nlohmann::json data = pageData(reportPage(run.view(), {}));
  EXPECT_EQ(data["name"], "star.dat");
  EXPECT_EQ(data["grid"]["count"], run.result.grid.count);
  ASSERT_EQ(data["steps"].size(), 3u);  // the data, less f1, less f1..f2
  EXPECT_EQ(data["steps"][0]["label"], "the data");
  EXPECT_EQ(data["steps"][2]["label"], "less f1..f2");
  // Sent whole below the limit, each value the spectrum's rounded to float.
  for (const auto& [step, spectrum] :
       {std::pair{0, &run.result.dataSpectrum}, std::pair{2, &run.result.residualSpectrum}}) {
    const nlohmann::json& sent = data["steps"][step]["spectrum"];
    EXPECT_TRUE(sent["indices"].is_null());
    const std::vector<float> values = unpackedFloats(sent["values"]);
    ASSERT_EQ(values.size(), spectrum->size());
    for (std::size_t k = 0; k < values.size(); ++k) ASSERT_EQ(values[k], static_cast<float>((*spectrum)[k])) << k;
  }
  // The middle step: f2 stands highest once f1 is gone.
  const std::vector<float> lessF1 = unpackedFloats(data["steps"][1]["spectrum"]["values"]);
  const std::size_t highest = static_cast<std::size_t>(std::max_element(lessF1.begin(), lessF1.end()) - lessF1.begin());
  EXPECT_NEAR(run.result.grid.at(highest), 1.4417, 2 * run.result.grid.step);
  ASSERT_EQ(data["folds"].size(), 2u);
  EXPECT_EQ(data["folds"][1]["name"], "f2");
  EXPECT_EQ(data["folds"][1]["count"], run.series.times.size());
  EXPECT_EQ(data["table"]["rows"].size(), 2u);
  EXPECT_EQ(data["table"]["rows"][0]["cells"][0], "f1");
  EXPECT_TRUE(std::string(data["table"]["latex"]).starts_with("% star.dat: 2 frequencies"));
  EXPECT_TRUE(std::string(data["table"]["csv"]).starts_with("row,frequency,"));
  // In mmag with --magnitudes.
  const nlohmann::json mmag = pageData(reportPage(run.view(), {true}));
  EXPECT_EQ(mmag["unit"], "mmag");
  EXPECT_NEAR(double(mmag["folds"][0]["amplitude"]), 1000 * run.result.found[0].fit.amplitude, 1e-9);
}

TEST_F(ReportPageTest, ANameCannotBreakOutOfItsElement) {
  const std::string name = "</script><script>alert(1)</script><b>&\"'.dat";
  const std::string page = reportPage(twoTerms(name).view(), {});
  EXPECT_EQ(occurrences(page, "<script"), 3u);
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  EXPECT_NE(page.find("<title>&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;b&gt;&amp;&quot;&#39;.dat: "
                      "prewhitening</title>"),
            std::string::npos);
  EXPECT_EQ(pageData(page)["name"], name);  // the JSON reads back to the name itself
  // A name that is not UTF-8 still gives a page whose data parse.
  const std::string latin1 = "caf\xE9.dat";
  EXPECT_EQ(pageData(reportPage(twoTerms(latin1).view(), {}))["name"], "caf\xEF\xBF\xBD.dat");
}

TEST_F(ReportPageTest, LongSpectraAreThinnedWithEveryPeakKept) {
  // 200 times the usual oversampling: some 300,000 frequencies.
  const PageRun run = twoTerms("long.dat", 2000);
  ASSERT_GT(run.result.grid.count, MOST_SENT_POINTS);
  const nlohmann::json data = pageData(reportPage(run.view(), {}));
  const nlohmann::json& sent = data["steps"][0]["spectrum"];
  ASSERT_FALSE(sent["indices"].is_null());
  const std::vector<float> values = unpackedFloats(sent["values"]);
  EXPECT_LE(values.size(), MOST_SENT_POINTS);
  const float highest = *std::max_element(values.begin(), values.end());
  EXPECT_EQ(highest,
            static_cast<float>(*std::max_element(run.result.dataSpectrum.begin(), run.result.dataSpectrum.end())));
  bool told = false;
  for (const auto& warning : data["warnings"])
    told = told || std::string(warning).find("frequencies; the page holds") != std::string::npos;
  EXPECT_TRUE(told) << data["warnings"];
}

// Two sites whose levels differ by 5: each fold stands at one level, and the
// steps take the terms away from both.
TEST_F(ReportPageTest, SetsFoldAtOneLevel) {
  PageRun run = twoTerms("sites.dat");
  run.series.setNames = {"north", "south"};
  run.series.sets.resize(run.series.times.size());
  for (std::size_t j = 0; j < run.series.times.size(); ++j) {
    run.series.sets[j] = j % 2;
    run.series.values[j] += 5.0 * static_cast<double>(j % 2);
  }
  run.result = science::prewhiten(run.series, run.settings);
  ASSERT_EQ(run.result.found.size(), 2u);
  const nlohmann::json data = pageData(reportPage(run.view(), {}));
  for (const auto& fold : data["folds"]) {
    const std::vector<float> values = unpackedFloats(fold["values"]);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    EXPECT_LT(*high - *low, 1.0) << fold["name"];  // the terms and noise, not the 5 between the sites
  }
  const std::vector<float> last = unpackedFloats(data["steps"][2]["spectrum"]["values"]);
  EXPECT_LT(*std::max_element(last.begin(), last.end()), 0.02);
}

TEST(SentCurveTest, ThinnedToEachRunsLowestAndHighest) {
  struct Case {
    const char* corner;
    std::vector<double> values;
    std::size_t most;
    std::vector<std::uint32_t> indices;  ///< empty: sent whole
  };
  const Case cases[] = {
      {"short enough: whole", {1, 5, 2}, 4, {}},
      {"the header's example", {1, 5, 2, 0, 3, 4}, 4, {0, 1, 3, 5}},
      {"the high point first", {9, 1, 5, 2, 0, 3}, 4, {0, 1, 4, 5}},
      {"a flat run: its first lowest and last highest", {2, 2, 2, 7, 1, 3}, 4, {0, 2, 3, 4}},
      {"a last short run", {1, 2, 3, 4, 5, 6, 7}, 6, {0, 2, 3, 5, 6}},
  };
  for (const Case& c : cases) {
    const SentCurve sent = thinnedCurve(c.values, c.most);
    EXPECT_EQ(sent.indices, c.indices) << c.corner;
    if (c.indices.empty()) {
      EXPECT_EQ(sent.values, c.values) << c.corner;
    }
    for (std::size_t k = 0; k < c.indices.size() && k < sent.values.size(); ++k) {
      EXPECT_EQ(sent.values[k], c.values[c.indices[k]]) << c.corner;
    }
  }
  EXPECT_EQ(sampledCurve(std::vector<double>{1, 2, 3, 4, 5}, 3).indices, (std::vector<std::uint32_t>{0, 3, 4}));
  EXPECT_EQ(sampledCurve(std::vector<double>{1, 2, 3, 4, 5}, 2).indices, (std::vector<std::uint32_t>{0, 2, 4}));
}

TEST(HtmlEscapedTest, HeaderExample) { EXPECT_EQ(htmlEscaped("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;"); }

}  // namespace
}  // namespace dft::kit
