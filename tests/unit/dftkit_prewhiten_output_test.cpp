// What prewhiten writes for scripts: the CSV and the JSON hold enough to
// rebuild the model on the file's own time scale, and the model file is
// that model on a fine grid.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/series_input.h"
#include "dftkit/report/prewhiten_json.h"
#include "dftkit/report/prewhiten_report.h"
#include "dftkit/science/epoch_shift.h"
#include "dftkit/science/prewhitening.h"

namespace dft::kit {
namespace {

// Two terms at BJD 2459000 + t over 30 nights, as a table with errors.
SeriesInput bjdSeries() {
  // The fixed seed gives the same noise on each call, so tests that build their own series still
  // see the same data.
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0, 0.003);
  std::string text = "bjd,mag,err\n";
  for (int night = 0; night < 30; ++night) {
    for (int k = 0; k < 12; ++k) {
      const double t = night + 0.02 * k;
      // Phases are in cycles and count from t = 0, which is BJD 2459000.5 in the file. At that
      // epoch the true phases are 0.2 and 0, the values the epoch test compares with.
      const double mag = 11 + 0.04 * std::sin(2 * M_PI * (7.1 * t + 0.2)) + 0.02 * std::sin(2 * M_PI * (9.3 * t)) +
                         noise(random);
      char line[80];
      std::snprintf(line, sizeof line, "%.6f,%.6f,0.003\n", 2459000.5 + t, mag);
      text += line;
    }
  }
  std::ostringstream warnings;
  return seriesFromBytes(text, "V.CSV", {}, warnings);
}

// Runs the whole chain once per object: the input is built by its member initialiser before the
// constructor body derives the grid and the fit from it. The search range of 0 to 12 c/d holds
// both true frequencies, and a count of 2 ends the loop after them.
struct BjdRun {
  SeriesInput input = bjdSeries();
  science::PrewhitenSettings settings;
  science::Prewhitening result;
  BjdRun() {
    settings.grid = *science::searchGrid(input.series, 0, 12.0, 10);
    settings.count = 2;
    result = science::prewhiten(input.series, settings);
  }
  PrewhitenRun view() const { return PrewhitenRun{input.report, input.series, result, settings}; }
};

std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  // getline yields no field after a closing comma, so "a,b," would give two fields instead of
  // three. Adding the empty one keeps a row with an empty last column as long as the header.
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// zero point + sum A sin(2 pi (f (t - epoch) + phase)), t on the file's scale.
double rebuilt(double time, double epoch, double zeroPoint, const std::vector<science::Sinusoid>& terms) {
  double value = zeroPoint;
  for (const science::Sinusoid& term : terms) {
    value += term.amplitude * std::sin(2 * M_PI * (term.frequency * (time - epoch) + term.phase));
  }
  return value;
}

TEST(PrewhitenOutputTest, CsvRebuildsTheModel) {
  const BjdRun run;
  ASSERT_EQ(run.result.found.size(), 2u);
  std::istringstream csv(prewhitenTable(run.view(), TableFormat::Csv));
  std::string header, line;
  std::getline(csv, header);
  const std::vector<std::string> titles = csvFields(header);
  // Looks a value up by its title, so the test does not depend on the order of the columns. stod
  // throws on an empty field, so this suits columns that hold a number in each row read.
  const auto column = [&](const std::vector<std::string>& fields, const std::string& title) {
    const auto at = std::find(titles.begin(), titles.end(), title);
    EXPECT_NE(at, titles.end()) << title;
    return std::stod(fields.at(static_cast<std::size_t>(at - titles.begin())));
  };
  std::vector<science::Sinusoid> terms;
  double epoch = 0, zeroPoint = 0;
  while (std::getline(csv, line)) {
    const std::vector<std::string> fields = csvFields(line);
    ASSERT_EQ(fields.size(), titles.size()) << line;
    terms.push_back({column(fields, "frequency"), column(fields, "amplitude"), column(fields, "phase")});
    epoch = column(fields, "epoch");
    zeroPoint = column(fields, "zero_point");
    // Compared exactly: the CSV must print enough digits for the parsed number to be the same
    // double.
    EXPECT_EQ(column(fields, "zero_point_error"), run.result.zeroPointError);
  }
  // The times run from 2459000.5 over 29.22 days, so their middle is 2459015.11, within the half
  // day allowed here.
  EXPECT_NEAR(epoch, 2459015.5, 0.5);
  // A step of 37 is three nights of 12 observations plus one, so the samples also move through the
  // night.
  for (std::size_t j = 0; j < run.input.series.times.size(); j += 37) {
    // Residuals are value minus model, so subtracting them gives back the fitted model without the
    // noise. The terms read from the CSV must reproduce it at the file's own times.
    const double model = run.input.series.values[j] - run.result.residuals[j];
    EXPECT_NEAR(rebuilt(run.input.series.storedTimes[j], epoch, zeroPoint, terms), model, 1e-9) << j;
  }
}

TEST(PrewhitenOutputTest, JsonHoldsTheInputTheConstantsAndEveryColumn) {
  const BjdRun run;
  const nlohmann::json document = nlohmann::json::parse(prewhitenJson(run.view()));
  EXPECT_EQ(document["input"]["layout"], "text table");
  EXPECT_EQ(document["input"]["error_column"], "err");
  // The request named no error column, yet err was found and used for the weights; the flag
  // records that.
  EXPECT_EQ(document["input"]["errors_unasked"], true);
  // 30 nights of 12 observations.
  EXPECT_EQ(document["input"]["used"], 360);
  EXPECT_EQ(document["input"]["time_reference"], nullptr);
  EXPECT_EQ(document["weights"], "1 / err^2");
  EXPECT_EQ(document["epoch"].get<double>(), phaseEpoch(run.input.series, run.result));
  EXPECT_EQ(document["zero_point"]["value"].get<double>(), run.result.zeroPoint);
  EXPECT_EQ(document["stop"]["reason"], "count");
  EXPECT_EQ(document["stop"]["next"], nullptr);
  ASSERT_EQ(document["terms"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const nlohmann::json& term = document["terms"][i];
    EXPECT_EQ(term["row"], "f" + std::to_string(i + 1));
    // Walks the report's own column list, so a column added there is checked here too. Each value
    // arrives as a double, and the branches below check which JSON type it was written as.
    for (const TermColumn& column : termColumns()) {
      const double value = column.value(run.result.found[i]);
      // A value that is none (a Monte-Carlo error without --mc) is null.
      if (std::isnan(value)) {
        EXPECT_TRUE(term[column.title].is_null()) << column.title;
      } else if (std::string_view(column.title) == "alias_close") {
        // A flag is a boolean and a count an integer, as a reader's types expect.
        ASSERT_TRUE(term[column.title].is_boolean()) << column.title;
        EXPECT_EQ(term[column.title].get<bool>(), value != 0) << column.title;
      } else if (std::string_view(column.title) == "alias_order") {
        ASSERT_TRUE(term[column.title].is_number_integer()) << column.title;
        EXPECT_EQ(term[column.title].get<int>(), value) << column.title;
      } else {
        EXPECT_EQ(term[column.title].get<double>(), value) << column.title;
      }
    }
    // The mark and the warnings are texts, so they are checked apart from the numeric columns
    // above.
    EXPECT_TRUE(term.contains("mark"));
    EXPECT_TRUE(term["warnings"].is_string());
  }
  // The term of amplitude 0.04 comes first, ahead of the one of 0.02 at 9.3 c/d.
  EXPECT_NEAR(document["terms"][0]["frequency"].get<double>(), 7.1, 1e-3);
}

TEST(PrewhitenOutputTest, ModelOnAFineGridOfTheFilesTimes) {
  const BjdRun run;
  std::istringstream model(modelText(run.input.series, run.result));
  std::vector<std::pair<double, double>> points;
  for (double time = 0, value = 0; model >> time >> value;) points.emplace_back(time, value);
  // 29.22 days at 20 steps per cycle of the higher frequency, near 9.3 c/d.
  const double highest = std::max(run.result.found[0].fit.frequency, run.result.found[1].fit.frequency);
  EXPECT_NEAR(highest, 9.3, 1e-3);
  // At 9.3 c/d this is 29.22 x 9.3 x 20 = 5434.92, rounded up to 5435 steps, and one more point to
  // close the grid: 5436.
  EXPECT_EQ(points.size(), static_cast<std::size_t>(std::ceil(29.22 * highest * 20) + 1));
  // Both ends must be the observations' own stored times to the last bit, so the text has to carry
  // full precision.
  EXPECT_EQ(points.front().first, run.input.series.storedTimes.front());
  EXPECT_EQ(points.back().first, run.input.series.storedTimes.back());
  for (std::size_t k = 0; k < points.size(); k += 501) {
    // The file's times are full Julian dates while the model takes times counted from the series'
    // epoch, hence the subtraction.
    EXPECT_NEAR(points[k].second, run.result.model.at(points[k].first - run.input.series.epoch), 1e-12);
  }
  // The step is about 29.22 / 5435 = 0.00538 d, below the bound of 0.00566 d for 19 steps per
  // cycle.
  EXPECT_LT(points[1].first - points[0].first, 1 / (9.3 * 19));
}

// Phases told from the epoch the series was made from, BJD 2459000.5: the
// true ones, within their grown errors, and the same model.
TEST(PrewhitenOutputTest, PhasesCountedFromAnotherEpoch) {
  const BjdRun run;
  // The new epoch has to be given on the series' inner time scale, the one its times and the
  // result's epoch use; phaseEpoch turns it back into a Julian date below.
  const double origin = 2459000.5 - run.input.series.epoch;
  const science::Prewhitening shifted = science::countedFrom(run.result, origin);
  EXPECT_EQ(phaseEpoch(run.input.series, shifted), 2459000.5);
  const double truePhases[] = {0.2, 0.0};
  for (std::size_t i = 0; i < 2; ++i) {
    const science::FoundFrequency& found = shifted.found[i];
    // Phases wrap at 1, so the remainder takes the shorter way round: 0.99 against 0 is off by
    // 0.01, not 0.99.
    const double off = std::abs(std::remainder(found.fit.phase - truePhases[i], 1.0));
    EXPECT_LT(off, 3 * found.fitError.phase) << i;
    EXPECT_GT(found.fitError.phase, run.result.found[i].fitError.phase) << i;
    const double shift = origin - run.result.epoch;
    // Moving the epoch by some days adds frequency x days to the phase, so the frequency's error
    // enters times the shift, in quadrature. With a shift of about 14.6 days the phase error
    // grows.
    EXPECT_EQ(found.fitError.phase, std::hypot(run.result.found[i].fitError.phase, shift * found.fitError.frequency));
    EXPECT_EQ(found.correctedError.phase,
              std::hypot(run.result.found[i].correctedError.phase, shift * found.correctedError.frequency));
    EXPECT_EQ(found.analyticError.phase,
              std::hypot(run.result.found[i].analyticError.phase, shift * found.analyticError.frequency));
  }
  for (std::size_t j = 0; j < run.input.series.times.size(); j += 29) {
    const double time = run.input.series.times[j];
    // Counting from another epoch rewrites the phases but must leave the curve as it was.
    EXPECT_NEAR(shifted.model.at(time), run.result.model.at(time), 1e-9) << j;
  }
  // Half a day at 2 c/d is one whole cycle, which leaves the phase alone. In the next case 0.9 +
  // 0.1 x 2 = 1.1 wraps to 0.1.
  EXPECT_EQ(science::shiftedTerm({2, 1, 0.25}, 0.5).phase, 0.25);
  EXPECT_NEAR(science::shiftedTerm({0.1, 1, 0.9}, 2).phase, 0.1, 1e-15);
}

}  // namespace
}  // namespace dft::kit

namespace dft::kit {
namespace {

// The same nights split in two sets at a step of 0.05 mag, by a site column.
SeriesInput twoSiteSeries() {
  std::mt19937_64 random(8);
  std::normal_distribution<double> noise(0, 0.003);
  std::string text = "bjd,mag,err,site\n";
  for (int night = 0; night < 30; ++night) {
    for (int k = 0; k < 12; ++k) {
      // Odd nights start 0.4 d later and lie 0.05 mag higher. The sinusoid is taken at the shifted
      // time, so both sites follow one curve and differ by their zero points alone.
      const double t = night + 0.02 * k + (night % 2) * 0.4;
      const double mag = 11 + (night % 2) * 0.05 + 0.04 * std::sin(2 * M_PI * (7.1 * t + 0.2)) + noise(random);
      char line[96];
      std::snprintf(line, sizeof line, "%.6f,%.6f,0.003,%s\n", 2459000.5 + t, mag, night % 2 ? "south" : "north");
      text += line;
    }
  }
  std::ostringstream warnings;
  SeriesRequest request;
  // Naming the site column is what splits the series into sets, each with its own zero point.
  request.columns.set = "site";
  return seriesFromBytes(text, "S.CSV", request, warnings);
}

// Each observation's model from the CSV: its set's row's zero point plus the terms.
TEST(PrewhitenOutputTest, CsvOfSetsRebuildsEachSetsModel) {
  const SeriesInput input = twoSiteSeries();
  ASSERT_EQ(input.series.setCount(), 2u);
  science::PrewhitenSettings settings;
  settings.grid = *science::searchGrid(input.series, 0, 12.0, 10);
  settings.count = 1;
  const science::Prewhitening result = science::prewhiten(input.series, settings);
  std::istringstream csv(prewhitenTable(PrewhitenRun{input.report, input.series, result, settings}, TableFormat::Csv));
  std::string header, line;
  std::getline(csv, header);
  const std::vector<std::string> titles = csvFields(header);
  // The set's name, then the unit (empty: the file's own).
  ASSERT_GE(titles.size(), 2u);
  ASSERT_EQ(titles[titles.size() - 2], "set");
  ASSERT_EQ(titles.back(), "unit");
  // Returns the text, not a number, because some cells are empty by design, such as a term's zero
  // point. An unknown title gives an index past the end, and at() throws.
  const auto field = [&](const std::vector<std::string>& fields, const std::string& title) {
    return fields.at(static_cast<std::size_t>(std::find(titles.begin(), titles.end(), title) - titles.begin()));
  };
  std::vector<science::Sinusoid> terms;
  std::map<std::string, double> zeroPoints;
  double epoch = 0;
  while (std::getline(csv, line)) {
    const std::vector<std::string> fields = csvFields(line);
    ASSERT_EQ(fields.size(), titles.size()) << line;
    epoch = std::stod(field(fields, "epoch"));
    // Rows whose first field starts with f are terms, shared by both sets and so without a zero
    // point; the other rows each give one set's zero point.
    if (fields[0][0] == 'f') {
      EXPECT_EQ(field(fields, "zero_point"), "") << line;
      terms.push_back({std::stod(field(fields, "frequency")), std::stod(field(fields, "amplitude")),
                       std::stod(field(fields, "phase"))});
      continue;
    }
    zeroPoints[field(fields, "set")] = std::stod(field(fields, "zero_point"));
  }
  ASSERT_EQ(terms.size(), 1u);
  ASSERT_EQ(zeroPoints.size(), 2u);
  // With 180 observations of scatter 0.003 per set, the difference is good to about 0.0003 mag, so
  // the tolerance is wide for the noise but far below the step.
  EXPECT_NEAR(zeroPoints["south"] - zeroPoints["north"], 0.05, 0.002);
  for (std::size_t j = 0; j < input.series.times.size(); j += 13) {
    const double model = input.series.values[j] - result.residuals[j];
    // An observation holds its set's index, and the name at that index is the key under which the
    // CSV's zero points were stored.
    const double zeroPoint = zeroPoints[input.series.setNames[input.series.sets[j]]];
    EXPECT_NEAR(rebuilt(input.series.storedTimes[j], epoch, zeroPoint, terms), model, 1e-9) << j;
  }
  const std::string text = prewhitenTable(PrewhitenRun{input.report, input.series, result, settings}, TableFormat::Text);
  // Each site has 15 of the 30 nights with 12 observations each, hence 180.
  EXPECT_NE(text.find("zero points of 2 sets (column site), fitted with the terms:\n  north     180 obs  "),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace dft::kit
