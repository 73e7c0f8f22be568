// prewhiten on a campaign of three observatories whose zero points differ,
// run as a user runs it: the sites told apart by a column, or one file a
// site; then the values made relative, and what cannot be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dftkit_run.h"
#include "harness.h"

#include <nlohmann/json.hpp>

namespace {

using e2e::exitedWith;
using e2e::RunResult;

using e2e::dftkit;

// A site's night at its own hours of the day, and its zero point's offset, mag.
struct Site {
  const char* name;
  // Start and end are fractions of a day. The three windows do not overlap, so the hour of an
  // observation alone tells its site, and differing offsets look like a daily variation. Each
  // offset is added to STAR_MAGNITUDE.
  double nightStart, nightEnd, offset;
};
constexpr Site SITES[] = {{"chile", 0.05, 0.30, 0}, {"australia", 0.40, 0.62, 0.12}, {"canaries", 0.72, 0.95, -0.07}};
constexpr double STAR_MAGNITUDE = 11.5;
// Each row is a frequency in cycles per day, an amplitude in magnitudes and a phase in cycles, by
// falling amplitude. Phases count from t = 0, before 2460100 is added to the written times; the
// tests compare frequencies, not phases.
constexpr double TERMS[][3] = {{5.4321, 0.025, 0.10}, {7.1234, 0.018, 0.55}, {3.3456, 0.012, 0.80},
                               {11.8765, 0.009, 0.25}, {9.2468, 0.007, 0.40}, {14.5790, 0.005, 0.65}};

// The campaign as CSV tables: all sites in one with a "site" column, and each site alone.
struct Campaign {
  std::string together = "bjd,mag,err,site\n";
  std::map<std::string, std::string> bySite;
};

Campaign threeSites() {
  // The seed is fixed, so every call within a build returns the same campaign. Tests rely on this
  // when they call the function again instead of keeping the first result.
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 0.004);
  Campaign campaign;
  for (const Site& site : SITES) campaign.bySite[site.name] = "bjd,mag,err\n";
  for (int night = 0; night < 60; ++night) {
    for (const Site& site : SITES) {
      // About three site-nights in ten are dropped, which leaves irregular gaps in each site's
      // series.
      if (unit(random) > 0.7) continue;
      // A step of 1/144 day is ten minutes, so a night at chile, 0.25 days long, gives about 36
      // observations.
      for (double t = night + site.nightStart; t < night + site.nightEnd; t += 1.0 / 144) {
        double mag = STAR_MAGNITUDE + site.offset + noise(random);
        for (const auto& term : TERMS) mag += term[1] * std::sin(2 * M_PI * (term[0] * t + term[2]));
        char line[96];
        // Both tables take the same formatted text, so they hold identical rounded numbers and
        // differ only in the label and the order of rows.
        std::snprintf(line, sizeof line, "%.6f,%.6f,0.004", 2460100 + t, mag);
        campaign.together += std::string(line) + "," + site.name + "\n";
        campaign.bySite[site.name] += std::string(line) + "\n";
      }
    }
  }
  return campaign;
}

// A set is called by its label when a column splits the data and by its file name when files do,
// so "chile" and "chile.csv" both find the first site. Any other name gives a null pointer, which
// callers must check.
const Site* siteNamed(const std::string& name) {
  for (const Site& site : SITES) {
    if (name == site.name || name == std::string(site.name) + ".csv") return &site;
  }
  return nullptr;
}

// Every term true, none else; every set's zero point within 3 sigma of the truth.
void expectTheStarAndTheSites(const nlohmann::json& document) {
  // An ASSERT that fails here ends only this function; the calling test goes on with its next
  // statement.
  ASSERT_EQ(document["terms"].size(), std::size(TERMS)) << document["terms"].dump(1);
  for (const auto& term : document["terms"]) {
    const double frequency = term["frequency"].get<double>();
    bool known = false;
    // The tolerance is under a third of 1/60 c/d, the resolution of a 60-day campaign, while the
    // true frequencies lie more than 1 c/d apart. A found term can therefore match one of them at
    // most.
    for (const auto& truth : TERMS) known = known || std::abs(frequency - truth[0]) < 0.005;
    EXPECT_TRUE(known) << "spurious term at " << frequency;
  }
  ASSERT_EQ(document["sets"].size(), 3u);
  for (const auto& set : document["sets"]) {
    // The truth is looked up by name, so the check does not depend on the order in which the sets
    // are listed.
    const Site* site = siteNamed(set["set"].get<std::string>());
    ASSERT_NE(site, nullptr) << set.dump();
    EXPECT_NEAR(set["zero_point"]["value"].get<double>(), STAR_MAGNITUDE + site->offset,
                3 * set["zero_point"]["error"].get<double>())
        << site->name;
  }
}

TEST(DftkitSetsTest, ThreeSitesByAColumnAndOneFileASite) {
  e2e::ScratchDir scratch;
  const Campaign campaign = threeSites();
  scratch.writeFile("campaign.csv", campaign.together);
  for (const auto& [name, table] : campaign.bySite) scratch.writeFile(name + ".csv", table);

  // One zero point for all: the offsets are the strongest "frequency", 1 c/d.
  const RunResult unsplit = dftkit(scratch, {"prewhiten", "campaign.csv", "--fmax", "20", "--count", "1", "--format", "json"});
  ASSERT_TRUE(exitedWith(unsplit, 0)) << unsplit.err;
  const double f1 = nlohmann::json::parse(unsplit.out)["terms"][0]["frequency"].get<double>();
  // Distance to the nearest whole number is what counts: 1.003 passes and so does 2.003, since a
  // pattern that repeats daily can also show at multiples of 1 c/d.
  EXPECT_LT(std::abs(f1 - std::round(f1)), 0.01) << f1;

  // No --count is given, so the search has to stop by itself after exactly the six true terms.
  const RunResult byColumn = dftkit(scratch, {"prewhiten", "campaign.csv", "--set", "site", "--fmax", "20", "--format", "json"});
  ASSERT_TRUE(exitedWith(byColumn, 0)) << byColumn.err;
  const nlohmann::json columnDocument = nlohmann::json::parse(byColumn.out);
  EXPECT_EQ(columnDocument["set_column"], "site");
  expectTheStarAndTheSites(columnDocument);

  const RunResult byFile = dftkit(
      scratch, {"prewhiten", "chile.csv", "australia.csv", "canaries.csv", "--fmax", "20", "--format", "json"});
  ASSERT_TRUE(exitedWith(byFile, 0)) << byFile.err;
  const nlohmann::json fileDocument = nlohmann::json::parse(byFile.out);
  // The joined name follows the order of the files on the command line, not the alphabetical order
  // of the map that wrote them.
  EXPECT_EQ(fileDocument["input"]["name"], "chile.csv + australia.csv + canaries.csv");
  EXPECT_EQ(fileDocument["input"]["used"], columnDocument["input"]["used"]);
  expectTheStarAndTheSites(fileDocument);
  // The same observations in another order: the same solution to rounding.
  for (std::size_t i = 0; i < std::size(TERMS); ++i) {
    // Terms are compared by position, so both runs must also list them in the same order. The
    // single table mixes the sites night by night, while the files bring one whole site after
    // another.
    EXPECT_NEAR(fileDocument["terms"][i]["frequency"].get<double>(),
                columnDocument["terms"][i]["frequency"].get<double>(), 1e-9);
  }

  // The text table lists the sets; CSV has a row a set after the terms.
  const RunResult text = dftkit(scratch, {"prewhiten", "campaign.csv", "--set", "4", "--fmax", "20", "--count", "2"});
  ASSERT_TRUE(exitedWith(text, 0)) << text.err;
  EXPECT_NE(text.out.find("\na zero point per set (below), residual rms"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("zero points of 3 sets (column site), fitted with the terms:\n  chile    "),
            std::string::npos)
      << text.out;
  const RunResult csv = dftkit(scratch, {"prewhiten", "campaign.csv", "--set", "site", "--fmax", "20", "--count", "2",
                                         "--format", "csv"});
  ASSERT_TRUE(exitedWith(csv, 0)) << csv.err;
  // This is the end of the header. In the set rows checked below, the set's name is therefore the
  // last field but one, and the unit after it is empty.
  EXPECT_NE(csv.out.find(",mark,warnings,epoch,zero_point,zero_point_error,zero_point_error_mc,set,unit\n"),
            std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find("\ns3,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",canaries,\n"), std::string::npos) << csv.out;
}

// The last line of `text` that begins with `start`, "" when none does.
std::string lineStarting(const std::string& text, const std::string& start) {
  std::string found;
  // Later matches overwrite earlier ones: in "a\nab\n" the start "a" first finds "a", then "ab",
  // and "ab" is returned. Where the last line has no newline, find gives npos and min turns that
  // into the end of the text.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, start.size(), start) == 0) found = text.substr(at, end - at);
    at = end + 1;
  }
  return found;
}

// The fields of a CSV line without quotes.
std::vector<std::string> fieldsOf(const std::string& line) {
  // Starting with one empty field keeps empty fields everywhere: "s3,,ppt," gives "s3", "", "ppt"
  // and "", and an empty line gives a single empty field.
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

std::size_t columnNamed(const std::string& header, const std::string& name) {
  const std::vector<std::string> names = fieldsOf(header);
  // The index counts from 0. For a name the header lacks it equals the number of fields, one past
  // the last, so ask only for columns that are there.
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The Monte-Carlo error a text line shows after "(mc ", rounded to the
// digits it keeps; NaN when the line shows none.
double shownMonteCarloError(const std::string& line) {
  const std::size_t at = line.find("(mc ");
  // The 4 skips "(mc " itself, and stod stops at the first character that is not part of the
  // number. A NaN makes EXPECT_NEAR fail, so a line without the error cannot pass.
  return at == std::string::npos ? std::nan("") : std::stod(line.substr(at + 4));
}

// With --mc every set's zero point has its Monte-Carlo error beside the
// least-squares one, the same number in the text, CSV, JSON and batch
// tables; a series of one set has its zero point's.
TEST(DftkitSetsTest, MonteCarloErrorsOfEverySetsZeroPointInEveryFormat) {
  e2e::ScratchDir scratch;
  scratch.writeFile("campaign.csv", threeSites().together);
  const std::vector<std::string> asked = {"prewhiten", "campaign.csv", "--set", "site", "--fmax", "20",
                                          "--count", "6", "--mc", "20", "--seed", "3"};
  // Each format gets its own copy of the same arguments, seed included. Without the shared seed
  // the refits could differ and the exact comparisons below would have no ground.
  auto withFormat = [&asked](const char* format) {
    std::vector<std::string> arguments = asked;
    arguments.insert(arguments.end(), {"--format", format});
    return arguments;
  };
  const RunResult json = dftkit(scratch, withFormat("json"));
  ASSERT_TRUE(exitedWith(json, 0)) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document["sets"].size(), 3u);
  const RunResult csv = dftkit(scratch, withFormat("csv"));
  ASSERT_TRUE(exitedWith(csv, 0)) << csv.err;
  const std::string header = csv.out.substr(0, csv.out.find('\n'));
  const RunResult text = dftkit(scratch, withFormat("text"));
  ASSERT_TRUE(exitedWith(text, 0)) << text.err;
  const RunResult batch = dftkit(scratch, {"batch", "campaign.csv", "--set", "site", "--fmax", "20", "--count", "6",
                                           "--mc", "20", "--seed", "3", "--out", "table.csv"});
  ASSERT_TRUE(exitedWith(batch, 0)) << batch.err;
  const std::string table = scratch.readFile("table.csv");
  // The header is found by its first column, so the table may have other lines above it.
  const std::string batchHeader = lineStarting(table, "id,");
  for (std::size_t s = 0; s < 3; ++s) {
    const nlohmann::json& zeroPoint = document["sets"][s]["zero_point"];
    ASSERT_TRUE(zeroPoint["error_mc"].is_number()) << zeroPoint.dump();
    const double error = zeroPoint["error"].get<double>(), monteCarlo = zeroPoint["error_mc"].get<double>();
    // White residuals: the refits scatter as the least squares say, to what 20 refits tell.
    EXPECT_GT(monteCarlo / error, 0.5);
    EXPECT_LT(monteCarlo / error, 1.8);
    const std::string row = "s" + std::to_string(s + 1);
    // Set s of the JSON is row s + 1 here. The comparison is exact, so the table must print enough
    // digits for the number to read back unchanged.
    EXPECT_EQ(std::stod(fieldsOf(lineStarting(csv.out, row + ","))[columnNamed(header, "zero_point_error_mc")]),
              monteCarlo);
    // Batch rows begin with the input's name, so the search key is that name followed by the
    // row's.
    EXPECT_EQ(std::stod(fieldsOf(lineStarting(table, "campaign.csv," + row + ","))[columnNamed(
                  batchHeader, "zero_point_error_mc")]),
              monteCarlo);
    const std::string site = document["sets"][s]["set"].get<std::string>();
    // The text shows a rounded number, hence the wide tolerance; two digits would already be
    // within 5%, as when 0.00105 appears as 0.0011.
    EXPECT_NEAR(shownMonteCarloError(lineStarting(text.out, "  " + site)), monteCarlo, 0.2 * monteCarlo) << text.out;
  }
  // Without --mc the column is there, empty, and JSON says null.
  const RunResult plain = dftkit(scratch, {"prewhiten", "campaign.csv", "--set", "site", "--fmax", "20", "--count",
                                           "1", "--format", "json"});
  ASSERT_TRUE(exitedWith(plain, 0)) << plain.err;
  EXPECT_TRUE(nlohmann::json::parse(plain.out)["sets"][0]["zero_point"]["error_mc"].is_null());

  // A second call gives the same campaign. With one file and no set option, the zero point is read
  // from the top of the document instead of from "sets".
  scratch.writeFile("chile.csv", threeSites().bySite.at("chile"));
  const RunResult one = dftkit(scratch, {"prewhiten", "chile.csv", "--fmax", "20", "--count", "6", "--mc", "20",
                                         "--format", "json"});
  ASSERT_TRUE(exitedWith(one, 0)) << one.err;
  const nlohmann::json oneSet = nlohmann::json::parse(one.out);
  ASSERT_TRUE(oneSet["zero_point"]["error_mc"].is_number()) << oneSet["zero_point"].dump();
  const RunResult oneText = dftkit(scratch, {"prewhiten", "chile.csv", "--fmax", "20", "--count", "6", "--mc", "20"});
  const double oneError = oneSet["zero_point"]["error_mc"].get<double>();
  // The space after "point" matters: it keeps a "zero points of ..." heading from matching.
  EXPECT_NEAR(shownMonteCarloError(lineStarting(oneText.out, "zero point ")), oneError, 0.2 * oneError) << oneText.out;
}

// Two sectors at flux levels 3% apart in one file, 4 days between them.
std::string twoSectors() {
  std::mt19937_64 random(9);
  std::normal_distribution<double> noise(0, 0.5);
  std::string table = "time,flux,flux_err\n";
  for (int sector = 0; sector < 2; ++sector) {
    // The amplitude scales with the level: 5 at 1000 and 5.15 at 1030, which is 5 ppt of either.
    const double level = sector == 0 ? 1000 : 1030;
    // Steps are half an hour. The sectors cover days 0 to 26 and 30 to 56.
    for (double t = sector * 30.0; t < sector * 30.0 + 26; t += 1.0 / 48) {
      char line[80];
      std::snprintf(line, sizeof line, "%.6f,%.4f,0.5\n", t,
                    level * (1 + 0.005 * std::sin(2 * M_PI * 2.3456 * t)) + noise(random));
      table += line;
    }
  }
  return table;
}

// batch names the unit of its values as prewhiten's CSV does: a unit column
// last in both, "ppt" on every row of a series made relative (its terms, sets and
// summary), empty without --normalize; in JSON Lines a "unit" key or none.
TEST(DftkitSetsTest, BatchNamesTheUnitOnEveryRowOfASeriesMadeRelative) {
  e2e::ScratchDir scratch;
  scratch.writeFile("sectors.csv", twoSectors());
  // A gap of 2 days lies between the half-hour step and the 4-day break, so the file splits into
  // exactly two sets, the s1 and s2 looked for below.
  const std::vector<std::string> common = {"sectors.csv", "--set-gap", "2", "--fmax", "10", "--snr", "5"};
  auto batch = [&](std::vector<std::string> extra, const std::string& out) {
    std::vector<std::string> arguments = {"batch"};
    arguments.insert(arguments.end(), common.begin(), common.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"--out", out});
    const RunResult run = dftkit(scratch, arguments);
    // GoogleTest's ASSERT macros need a function that returns void; this one returns the table, so
    // it uses EXPECT and goes on to read the file.
    EXPECT_TRUE(exitedWith(run, 0)) << run.err;
    return scratch.readFile(out);
  };
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* unit;
  };
  // The empty unit serves twice: as the empty last field expected in CSV, and as the sign that
  // JSON Lines should have no "unit" key.
  const Case cases[] = {{"Relative", {"--normalize", "ppt"}, "ppt"}, {"TheFilesOwn", {}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = batch(c.options, "t.csv");
    const std::string header = lineStarting(table, "id,");
    ASSERT_EQ(header.substr(header.rfind(',')), ",unit") << header;
    for (const char* row : {"f1", "s1", "s2", "summary"}) {
      // The comma after the row's name keeps "f1" from matching "f10".
      const std::string line = lineStarting(table, std::string("sectors.csv,") + row + ",");
      ASSERT_FALSE(line.empty()) << row << "\n" << table;
      // The field is taken from the last comma, not by counting, because a summary's message can
      // hold quoted commas.
      EXPECT_EQ(line.substr(line.rfind(',') + 1), c.unit) << line;
    }
    const std::string lines = batch(c.options, "t.jsonl");
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      const nlohmann::json row = nlohmann::json::parse(lines.substr(at, end - at));
      at = end + 1;
      if (!row.contains("row")) continue;  // the options' record
      // This looks at the string's first character, which is the terminating zero when the unit is
      // empty. In the branch below, a missing key reads as "" and fails the comparison instead of
      // throwing.
      if (*c.unit) {
        EXPECT_EQ(row.value("unit", ""), c.unit) << row.dump();
      } else {
        EXPECT_FALSE(row.contains("unit")) << row.dump();
      }
    }
    // The term row's unit is prewhiten's.
    std::vector<std::string> arguments = {"prewhiten"};
    arguments.insert(arguments.end(), common.begin(), common.end());
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"--format", "csv"});
    const RunResult prewhiten = dftkit(scratch, arguments);
    ASSERT_TRUE(exitedWith(prewhiten, 0)) << prewhiten.err;
    const std::string term = lineStarting(prewhiten.out, "f1,");
    EXPECT_TRUE(prewhiten.out.substr(0, prewhiten.out.find('\n')).ends_with(",set,unit")) << prewhiten.out;
    EXPECT_EQ(term.substr(term.rfind(',') + 1), c.unit) << prewhiten.out;
  }
}

// A set column of one value is one set: the table is the one without --set.
TEST(DftkitSetsTest, OneSetIsTheTableWithoutSets) {
  e2e::ScratchDir scratch;
  std::string table = "bjd,mag,err,site\n";
  const Campaign campaign = threeSites();
  std::string chile = campaign.bySite.at("chile");
  scratch.writeFile("chile.csv", chile);
  // Copying starts after the header, since the new table has its own, and each observation gets
  // ",chile" before its newline. The numbers stay the same text as in chile.csv.
  for (std::size_t at = chile.find('\n') + 1; at < chile.size();) {
    const std::size_t end = chile.find('\n', at);
    table += chile.substr(at, end - at) + ",chile\n";
    at = end + 1;
  }
  scratch.writeFile("labelled.csv", table);
  const RunResult plain = dftkit(scratch, {"prewhiten", "chile.csv", "--fmax", "20", "--count", "2"});
  const RunResult labelled =
      dftkit(scratch, {"prewhiten", "labelled.csv", "--error", "3", "--set", "site", "--fmax", "20", "--count", "2"});
  ASSERT_TRUE(exitedWith(plain, 0)) << plain.err;
  ASSERT_TRUE(exitedWith(labelled, 0)) << labelled.err;
  // The lines before "searched" describe the input, which differs between the two files, so only
  // the rest is compared. If that line were absent, substr would throw and the test would fail.
  const auto afterInputLine = [](const std::string& out) { return out.substr(out.find("\nsearched")); };
  EXPECT_EQ(afterInputLine(labelled.out), afterInputLine(plain.out));
}

// Fluxes in two sectors at levels 3% apart, each its own file, made ppt.
TEST(DftkitSetsTest, SectorsInRelativeUnitsAndWhatCannotBeMadeRelative) {
  e2e::ScratchDir scratch;
  std::mt19937_64 random(5);
  std::normal_distribution<double> noise(0, 0.5);
  for (int sector = 0; sector < 2; ++sector) {
    std::string table = "time,flux,flux_err\n";
    const double level = sector == 0 ? 1000 : 1030;
    for (double t = sector * 30.0; t < sector * 30.0 + 26; t += 1.0 / 48) {
      char line[80];
      std::snprintf(line, sizeof line, "%.6f,%.4f,0.5\n", t,
                    level * (1 + 0.005 * std::sin(2 * M_PI * 2.3456 * t)) + noise(random));
      table += line;
    }
    // Files are numbered from 1, and each is a set of its own, so no set option is needed below.
    scratch.writeFile("s" + std::to_string(sector + 1) + ".csv", table);
  }
  const RunResult json = dftkit(scratch, {"prewhiten", "s1.csv", "s2.csv", "--normalize", "ppt", "--fmax", "10",
                                          "--snr", "5", "--format", "json"});
  ASSERT_TRUE(exitedWith(json, 0)) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["unit"], "ppt");
  ASSERT_EQ(document["terms"].size(), 1u) << document["terms"].dump(1);
  // Each sector is divided by its own level, so 5 of 1000 and 5.15 of 1030 both become 5 ppt. The
  // tolerance is three of the run's own least-squares errors.
  EXPECT_NEAR(document["terms"][0]["amplitude"].get<double>(), 5, 3 * document["terms"][0]["sigma_A_ls"].get<double>());
  const RunResult text = dftkit(scratch, {"prewhiten", "s1.csv", "s2.csv", "--normalize", "ppt", "--count", "1"});
  EXPECT_NE(text.out.find("values in ppt, each set relative to its own level\n"), std::string::npos) << text.out;

  // The zero stands in the third observation, on the file's fourth line; the message counts
  // observations and leaves out the header. A magnitude is a logarithm of the flux, and 0 has
  // none.
  scratch.writeFile("dark.csv", "time,flux\n1,10\n2,12\n3,0\n4,11\n5,9\n");
  const RunResult dark = dftkit(scratch, {"prewhiten", "dark.csv", "--normalize", "mmag"});
  EXPECT_TRUE(exitedWith(dark, 1));
  EXPECT_EQ(dark.err, "dftkit: dark.csv: observation 3 has a value of 0; mmag needs every value above 0 (a flux)\n");

  scratch.writeFile("plain.csv", "time,flux\n1,10\n2,12\n3,10\n4,11\n5,9\n");
  const RunResult mixed = dftkit(scratch, {"prewhiten", "s1.csv", "plain.csv"});
  EXPECT_TRUE(exitedWith(mixed, 1));
  EXPECT_EQ(mixed.err, "dftkit: plain.csv has no errors, s1.csv has; give --no-weights or errors in every file\n");

  // An unknown unit is a fault of the command line, so the status is 2, where the two unsuitable
  // inputs above gave 1. Only the start of standard error is compared, so more text may follow.
  const RunResult badUnit = dftkit(scratch, {"prewhiten", "s1.csv", "--normalize", "mag"});
  EXPECT_TRUE(exitedWith(badUnit, 2));
  EXPECT_EQ(badUnit.err.rfind("dftkit: --normalize: needs ppt, ppm or mmag, not 'mag'\n", 0), 0u) << badUnit.err;
}

}  // namespace

namespace {

// A zero point per set takes an observation each: sets that leave no term room are refused.
TEST(DftkitSetsTest, SetsThatLeaveNoRoomAreRefused) {
  e2e::ScratchDir scratch;
  scratch.writeFile("n.csv", "t,v\n0,1\n1,2\n2,1\n10,2\n11,1\n12,2\n");
  // Neighbouring times are at least 1 apart, so a gap of 0.5 makes each observation a set. The 9
  // in the message is the 6 zero points plus 3, as many unknowns as a sinusoid has in frequency,
  // amplitude and phase.
  const RunResult everyNight = dftkit(scratch, {"prewhiten", "n.csv", "--set-gap", "0.5"});
  EXPECT_TRUE(exitedWith(everyNight, 1));
  EXPECT_EQ(everyNight.err, "dftkit: n.csv: 6 sets of 6 observations leave a fit no room; 6 sets need at least 9\n");
  // Only the step from 2 to 10 exceeds 2.5, which gives two sets of three. Two zero points and the
  // three unknowns of one sinusoid make 5, within the 6 observations.
  const RunResult two = dftkit(scratch, {"prewhiten", "n.csv", "--set-gap", "2.5", "--count", "1"});
  EXPECT_TRUE(exitedWith(two, 0)) << two.err;
}

}  // namespace

namespace {

// batch takes the set options as prewhiten does: a row a set before the summary.
TEST(DftkitSetsTest, BatchWritesARowASet) {
  e2e::ScratchDir scratch;
  scratch.writeFile("campaign.csv", threeSites().together);
  const RunResult batch =
      dftkit(scratch, {"batch", "campaign.csv", "--set", "site", "--fmax", "20", "--count", "6", "-o", "-"});
  ASSERT_TRUE(exitedWith(batch, 0)) << batch.err;
  // The options match the batch run's, so the JSON can supply the expected numbers.
  const RunResult prewhiten = dftkit(scratch, {"prewhiten", "campaign.csv", "--set", "site", "--fmax", "20",
                                               "--count", "6", "--format", "json"});
  const nlohmann::json document = nlohmann::json::parse(prewhiten.out);
  for (std::size_t s = 0; s < 3; ++s) {
    const nlohmann::json& set = document["sets"][s];
    // id,row,n,span,status,message,epoch,zero_point,zero_point_error
    char row[256];
    // Span and status are empty in a set's row, and the set's name stands in the message column.
    // The leading newline ties the match to the start of a line.
    std::snprintf(row, sizeof row, "\ncampaign.csv,s%zu,%zu,,,%s,", s + 1, set["observations"].get<std::size_t>(),
                  set["set"].get<std::string>().c_str());
    EXPECT_NE(batch.out.find(row), std::string::npos) << row << "\n" << batch.out;
    // The numbers are compared as text, so batch must print the same digits as the JSON does.
    EXPECT_NE(batch.out.find("," + set["zero_point"]["value"].dump() + "," + set["zero_point"]["error"].dump() + ","),
              std::string::npos)
        << set.dump();
  }
  // The message contains a comma, so CSV has to put it in quotes.
  EXPECT_NE(batch.out.find(",ok,\"stopped after 6 frequencies, as asked\","), std::string::npos) << batch.out;
}

}  // namespace
