// The companion's one way in: the dialogue's data files in double precision,
// text tables with headers, comments and chosen columns, standard input and
// files that are none to read; and the analysis of a series that does not
// depend on where its times start.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/input_bytes.h"
#include "dftkit/io/real_records.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/series_input.h"
#include "dftkit/io/value_unit.h"
#include "dftkit/io/text_table.h"
#include "dftkit/science/prewhitening.h"
#include "fits_light_curve.h"
#include "recordio/free_form_reader.h"

namespace dft::kit {
namespace {

// Hands the text straight to seriesFromBytes under the name T.CSV, which is why the expected
// messages below begin with it, whatever the bytes hold; the FITS tests come through here too.
// Warnings go into a local stream and are dropped, so no test that uses this helper checks them.
SeriesInput fromText(const std::string& text, const SeriesRequest& request = {}) {
  std::ostringstream warnings;
  return seriesFromBytes(text, "T.CSV", request, warnings);
}

// Gives the InputError's message, or "(taken)" when the input was accepted, a text no expected
// message contains, so a wrongly accepted input fails its row visibly. An exception of another
// type is not caught and fails the calling test.
std::string inputFailure(const std::string& text, const SeriesRequest& request = {}) {
  try {
    fromText(text, request);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(taken)";
}

TEST(DoubleReadingTest, SameSyntaxNoRoundingTo32Bits) {
  struct Case {
    const char* text;
    double value;
  };
  // An exponent may be written with D, or as a bare sign after the digits: 3.5+2 is 3.5 times
  // 10^2, or 350, and 3.5-2 is 0.035. 1e39 lies above the largest 32-bit float, about 3.4e38, so
  // it is taken only if no step passes through float.
  const Case cases[] = {
      {"2459000.123456789", 2459000.123456789}, {"1.5D300", 1.5e300},     {"1e39", 1e39},
      {"3.5+2", 350},                           {"3.5-2", 0.035},         {".", 0},
      {"-0", -0.0},                             {"59000.00123", 59000.00123},
      {"123456789012345678901", 123456789012345678900.0},  // digits past the 18th only move the point
  };
  for (const Case& c : cases) {
    const Converted<double> converted = convertDouble(c.text);
    EXPECT_FALSE(converted.failure) << c.text;
    EXPECT_EQ(converted.value, c.value) << c.text;
    // -0.0 == 0.0 holds, so the comparison of values alone would not notice a lost sign on "-0".
    EXPECT_EQ(std::signbit(converted.value), std::signbit(c.value)) << c.text;
  }
  EXPECT_EQ(convertDouble("1e309").failure, FailureNumber::RealOutOfRange);
  EXPECT_EQ(convertDouble("1.5x").failure, FailureNumber::InvalidReal);
  EXPECT_EQ(convertDouble("..5").failure, FailureNumber::SecondPoint);
  // Too small is not treated like too large: 1e-400 lies below the smallest subnormal double,
  // about 4.9e-324, and its value is 0, while 1e309 above is out of range.
  EXPECT_EQ(convertDouble("1e-400").value, 0.0);
  // The float reading of the same text is unchanged: 2459000.123456789 is 2459000.0f.
  EXPECT_EQ(convertReal("2459000.123456789").value, 2459000.0f);
}

TEST(TextTableTest, FieldsBetweenBlanksTabsAndCommas) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  };
  // A run of blanks is one separator, but each comma ends a field, so "1,,3" has an empty middle
  // field and "1,2," an empty last one. Once a comma separates the fields, a blank inside one
  // belongs to it, as in HD 12345. Quotes protect commas and blanks, and a doubled quote inside
  // them stands for one.
  const Case cases[] = {
      {"1 2  3", {"1", "2", "3"}},
      {"1\t2\t3", {"1", "2", "3"}},
      {"1,2,3", {"1", "2", "3"}},
      {"1 , 2 ,3", {"1", "2", "3"}},
      {"1,,3", {"1", "", "3"}},
      {"1,2,", {"1", "2", ""}},
      {"\"time\",\"flux\"", {"time", "flux"}},
      {"HD 12345,1.5, 2", {"HD 12345", "1.5", "2"}},
      {"\"odd, id\",1", {"odd, id", "1"}},
      {"\"V1234 Her\" 1\t2", {"V1234 Her", "1", "2"}},
      {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tableFields(c.line), c.fields) << c.line;
}

TEST(TextTableTest, TableOrTheDialoguesRecords) {
  struct Case {
    const char* text;
    bool table;
  };
  // One or two numbers a line, repeat counts included, stay with the dialogue's records. A third
  // column, a comment line or a line of names makes the text a table. A nan in a two-column line
  // does not, so "1 nan" is still judged as records.
  const Case cases[] = {
      {"1 2\r\n3 4\r\n", false},          {"12.5\r\n3.7\r\n", false},   {"2*7.5\r\n1 2\r\n", false},
      {"1 2 0.1\n", true},                {"# BJD mag\n1 2\n", true},   {"time,mag\n1,2\n", true},
      {"\n\n  bjd  mag\n1 2\n", true},    {"1 nan\n2 3\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isTextTable(c.text, {}), c.table) << c.text;
  // Asking for a column is enough to make a table of text that would otherwise be read as records:
  // "1 2" changes sides here.
  ColumnChoice byNumber;
  byNumber.value = "2";
  EXPECT_TRUE(isTextTable("1 2\n", byNumber));
}

TEST(SeriesInputTest, CsvWithHeaderAndComments) {
  // Seven rows of data. By default the nan magnitude and the empty mag_err each cost their row,
  // which leaves five used and two dropped; blank and comment lines count as neither.
  const std::string csv =
      "# observed at the 1.5 m, night of 2026-03-01\n"
      "bjd,mag,mag_err,airmass\n"
      "2459000.1234567, 12.5, 0.01, 1.1\n"
      "\n"
      "2459000.2234567, 12.6, 0.02, 1.2\n"
      "# a cloud\n"
      "2459000.3234567, nan, 0.02, 1.3\n"
      "2459000.4234567, 12.4, , 1.3\n"
      "2459000.5234567, 12.3, 0.01, 1.4\n"
      "2459000.6234567, 12.2, 0.03, 1.5\n"
      "2459000.7234567, 12.1, 0.01, 1.6\n";
  const SeriesInput input = fromText(csv);
  EXPECT_EQ(input.report.layout, InputLayout::TextTable);
  EXPECT_EQ(input.report.timeColumn, "bjd");
  EXPECT_EQ(input.report.valueColumn, "mag");
  EXPECT_EQ(input.report.errorColumn, "mag_err");
  EXPECT_TRUE(input.report.errorsUnasked);
  EXPECT_EQ(input.report.used, 5u);
  EXPECT_EQ(input.report.dropped, 2u);
  EXPECT_EQ(input.series.storedTimes[0], 2459000.1234567);  // every digit kept
  // The comparison is exact, so the expected epoch is written as the first time plus half the
  // span; the same middle computed in another order could differ in the last bit.
  EXPECT_EQ(input.series.epoch, 2459000.1234567 + (2459000.7234567 - 2459000.1234567) / 2);
  // The times count from the epoch: the span is 0.6 d, so the first lies at -0.3. Near 2459000
  // neighbouring doubles are about 4.7e-10 apart, hence a tolerance and not equality.
  EXPECT_NEAR(input.series.times[0], -0.3, 1e-9);
  EXPECT_EQ(input.series.errors, (std::vector<double>{0.01, 0.02, 0.01, 0.03, 0.01}));
  EXPECT_EQ(input.series.recordEnd, "\n");

  // Columns by name, in any case, or by number; no weights when asked.
  SeriesRequest request;
  request.columns.value = "AIRMASS";
  request.columns.error = "2";
  const SeriesInput chosen = fromText(csv, request);
  // The report gives the name as the header spells it, not as the request did.
  EXPECT_EQ(chosen.report.valueColumn, "airmass");
  EXPECT_EQ(chosen.report.errorColumn, "mag");
  EXPECT_FALSE(chosen.report.errorsUnasked);
  EXPECT_EQ(chosen.report.used, 6u);  // the empty mag_err is no longer used; the NaN mag is, as the error
  SeriesRequest unweighted;
  unweighted.columns.noWeights = true;
  // The limit counts observations used, not lines read. Without weights the empty mag_err no
  // longer matters, so rows 1, 2, 4 and 5 make up the four, and the nan in row 3 is the one
  // dropped on the way.
  unweighted.observations = 4;
  const SeriesInput first = fromText(csv, unweighted);
  EXPECT_TRUE(first.series.errors.empty());
  EXPECT_EQ(first.report.errorColumn, "");
  EXPECT_EQ(first.report.used, 4u);
  EXPECT_EQ(first.report.dropped, 1u);
}

TEST(SeriesInputTest, CommentedHeaderTabsAndTheDialoguesRecords) {
  // A header behind a comment sign still names the columns. The four rows are the fewest a series
  // may have, as in the other small inputs here.
  const SeriesInput tabbed = fromText("# time\tflux\tflux_err\n1\t5\t0.5\n2\t6\t0.5\n3\t5\t0.5\n4\t4\t0.5\n");
  EXPECT_EQ(tabbed.report.timeColumn, "time");
  EXPECT_EQ(tabbed.report.errorColumn, "flux_err");
  EXPECT_EQ(tabbed.series.errors.size(), 4u);

  // The three leading bytes are the UTF-8 byte order mark. If they were kept, the first column's
  // name would not compare equal to "time".
  const SeriesInput spreadsheet = fromText("\xEF\xBB\xBFtime,mag\r\n1,5\r\n2,6\r\n3,5\r\n4,4\r\n");
  EXPECT_EQ(spreadsheet.report.timeColumn, "time");
  EXPECT_EQ(spreadsheet.series.recordEnd, "\r\n");

  // Without a header the columns are reported by number, and a third column is taken as the errors
  // though nobody asked for it.
  const SeriesInput plain = fromText("1 2 0.1\n2 3 0.1\n3 4 0.2\n4 5 0.1\n");
  EXPECT_EQ(plain.report.timeColumn, "column 1");
  EXPECT_EQ(plain.report.errorColumn, "column 3");
  EXPECT_TRUE(plain.report.errorsUnasked);

  // The dialogue's own records: its syntax, in double precision.
  const SeriesInput records = fromText("2459000.123456789 1.5D0\r\n2459001,2\r\n2*2459002\r\n2459003 3\r\n");
  EXPECT_EQ(records.report.layout, InputLayout::DataRecords);
  EXPECT_EQ(records.series.storedTimes,
            (std::vector<double>{2459000.123456789, 2459001, 2459002, 2459003}));
  // 2*2459002 stands for the same number twice and so fills both places of its record: the third
  // observation has 2459002 as its time and as its value.
  EXPECT_EQ(records.series.values, (std::vector<double>{1.5, 2, 2459002, 3}));
  EXPECT_TRUE(records.series.errors.empty());
  EXPECT_EQ(records.series.recordEnd, "\r\n");
}

TEST(SeriesInputTest, EpochIsTheMiddleOfTheSpanOrTheOneAsked) {
  // The rows are out of order on purpose of the check: the middle of the extremes, 2459000.5 and
  // 2459010.5, is 2459005.5, while the mean of the times is 2459004.5 and the middle of the first
  // and last rows 2459001.5.
  const std::string text = "2459000.5 1\n2459004.5 2\n2459010.5 1\n2459002.5 3\n";
  const SeriesInput middle = fromText(text);
  EXPECT_EQ(middle.series.epoch, 2459005.5);
  EXPECT_EQ(middle.report.epoch, 2459005.5);
  // The observations keep the file's order. Halves and whole days are exact in double precision,
  // so plain equality holds.
  EXPECT_EQ(middle.series.times, (std::vector<double>{-5, -1, 5, -3}));
  SeriesRequest asked;
  asked.epoch = 2459000;
  EXPECT_EQ(fromText(text, asked).series.times, (std::vector<double>{0.5, 4.5, 10.5, 2.5}));
}

TEST(SeriesInputTest, TablesThatWillNotDo) {
  SeriesRequest byName;
  byName.columns.value = "flux";
  SeriesRequest third;
  third.columns.error = "3";
  SeriesRequest zeroth;
  zeroth.columns.time = "0";
  struct Case {
    const char* corner;
    std::string text;
    SeriesRequest request;
    const char* message;
  };
  const Case cases[] = {
      {"invalid real", "t,v\n1,2\n2,1.5x\n", {}, "T.CSV, line 3: invalid real \"1.5x\" in column 2"},
      {"out of range", "t v e\n1 2 1e999\n", {}, "T.CSV, line 2: a real out of range \"1e999\" in column 3"},
      {"too few fields", "1 2 0.1\n2 3\n", {}, "T.CSV, line 2: 2 fields, but column 3 is asked for"},
      {"a zero error", "1 2 0.1\n2 3 0\n", {}, "T.CSV, line 2: an error of 0 in column 3; errors must be positive"},
      {"a negative error", "1 2 0.1\n2 3 -1\n", {}, "an error of -1 in column 3; errors must be positive"},
      {"no such name", "time mag err\n1 2 3\n", byName, "T.CSV has no column 'flux'; its columns are time, mag, err"},
      {"a name without header", "1 2\n", byName, "T.CSV has no line of column names; name the column 'flux' by its number"},
      {"column 0", "1 2\n", zeroth, "columns are counted from 1, not 0"},
      {"column beyond the table", "1 2\n2 3\n", third, "T.CSV, line 1: 2 fields, but column 3 is asked for"},
      {"header only", "time,mag\n", {}, "T.CSV holds 0 observations; a fit needs at least 4"},
      {"all dropped", "t v\n1 nan\n2 nan\n3 nan\n4 nan\n", {}, "T.CSV holds 0 observations"},
      {"no span", "t v\n5 1\n5 2\n5 3\n5 4\n", {}, "T.CSV: the times span 0 days; a frequency needs a span"},
  };
  for (const Case& c : cases) {
    const std::string failure = inputFailure(c.text, c.request);
    // Some rows give only part of the message, so this looks for a fragment instead of comparing
    // the whole text.
    EXPECT_NE(failure.find(c.message), std::string::npos) << c.corner << ": " << failure;
  }
}

TEST(SeriesInputTest, FilesThatAreNoneToRead) {
  // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/dftkit-series-XXXXXX";
  const std::string directory = ::mkdtemp(pattern);
  struct Case {
    std::string path;
    std::string message;
  };
  // /dev/zero never ends, so it has to be refused for what it is and not read until its end.
  // /proc/self/mem opens, but reading from address 0 fails, which exercises an error in the read
  // itself.
  const Case cases[] = {
      {directory, "cannot read " + directory + ": it is a directory"},
      {"/dev/zero", "cannot read /dev/zero: it is a device, not a file"},
      {"/proc/self/mem", "cannot read /proc/self/mem: Input/output error"},
      {directory + "/NONE.DAT", "cannot open " + directory + "/NONE.DAT: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::ostringstream warnings;
    try {
      readSeries(c.path, {}, warnings);
      // ADD_FAILURE does not leave the test, so the remaining paths are still tried and the
      // directory is still removed.
      ADD_FAILURE() << c.path << " was read";
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  ::rmdir(directory.c_str());
  EXPECT_EQ(inputName("-"), "standard input");
}

// A light curve of 2-minute cadence over 4 days with a term of 5.5 c/d, a
// few NaN fluxes and flagged rows among them, written by cfitsio.
std::vector<testing::LightCurveRow> lightCurveRows() {
  std::vector<testing::LightCurveRow> rows;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int j = 0; j < 2880; ++j) {
    const double time = 2000.0 + j / 720.0;  // BTJD: BJD - 2457000
    // At time 2000 the term has completed 5.5 * 2000 = 11000 whole cycles, so the first row's flux
    // is 1000 to within rounding.
    const float flux = static_cast<float>(1000 + 5 * std::sin(2 * M_PI * 5.5 * time));
    const bool gap = j % 100 == 7;
    // The gaps fall on j = 7 modulo 50 and the flags on j = 3 modulo 50, so no row is both, and
    // row 10, which loses its time below, is neither. The three counts of dropped rows can
    // therefore simply be added.
    rows.push_back({time, gap ? nan : flux, 0.5f, j % 150 == 3 ? 1024 : 0});
  }
  rows[10].time = std::numeric_limits<double>::quiet_NaN();
  return rows;
}

// Goes through a temporary file because the writer takes a name. mkstemp has already created that
// file, so the writer must accept a path that exists; the descriptor itself is not needed and is
// closed at once.
std::string fitsBytes(const std::vector<testing::LightCurveRow>& rows) {
  char name[] = "/tmp/dftkit-fits-XXXXXX";
  const int descriptor = ::mkstemp(name);
  ::close(descriptor);
  testing::writeLightCurve(name, rows);
  const std::string bytes = fileText(name);
  std::remove(name);
  return bytes;
}

TEST(FitsInputTest, LightCurveWithQualityFlagsAndNaNs) {
  const std::string bytes = fitsBytes(lightCurveRows());
  // The bytes decide the layout, not the name: this input is called T.CSV as well.
  const SeriesInput input = fromText(bytes);
  EXPECT_EQ(input.report.layout, InputLayout::FitsTable);
  EXPECT_EQ(input.report.table, "LIGHTCURVE (HDU 2)");
  EXPECT_EQ(input.report.timeColumn, "TIME");
  EXPECT_EQ(input.report.valueColumn, "PDCSAP_FLUX");
  EXPECT_EQ(input.report.errorColumn, "PDCSAP_FLUX_ERR");
  EXPECT_TRUE(input.report.errorsUnasked);
  EXPECT_EQ(input.report.timeReference, "BJD - 2457000 (TDB)");
  // 29 NaN fluxes (j = 7, 107, ..., 2807), 20 flagged rows (j = 3, 153, ...), one NaN time.
  EXPECT_EQ(input.report.dropped, 29u + 20u + 1u);
  EXPECT_EQ(input.report.used, 2880u - 50u);
  EXPECT_EQ(input.series.errors.size(), input.series.times.size());
  EXPECT_EQ(input.series.storedTimes[0], 2000.0);
  // Rows 0 and 2879 are both kept, so the span is 2879 / 720 d and its middle lies 2879 / 1440 d
  // after the start.
  EXPECT_NEAR(input.series.epoch, 2000 + 2879 / 1440.0, 1e-9);

  SeriesRequest sap;
  sap.columns.value = "sap_flux";
  sap.observations = 100;
  const SeriesInput raw = fromText(bytes, sap);
  EXPECT_EQ(raw.report.valueColumn, "SAP_FLUX");
  // The errors belong to the chosen flux: PDCSAP_FLUX_ERR is there but is not borrowed for
  // SAP_FLUX, and the series ends up unweighted.
  EXPECT_EQ(raw.report.errorColumn, "");  // no SAP_FLUX_ERR in this file
  EXPECT_TRUE(raw.series.errors.empty());
  EXPECT_EQ(raw.report.used, 100u);
  // The first row's PDCSAP_FLUX is 1000, so 1100 shows that the values come from the other column.
  EXPECT_NEAR(raw.series.values[0], 1100, 1e-3);

  SeriesRequest wrong;
  wrong.columns.value = "FLUX_BKG";
  EXPECT_EQ(inputFailure(bytes, wrong),
            "T.CSV has no column FLUX_BKG; its columns are TIME, SAP_FLUX, PDCSAP_FLUX, PDCSAP_FLUX_ERR, QUALITY");
  SeriesRequest noTime;
  noTime.columns.time = "BJD";
  EXPECT_EQ(inputFailure(bytes, noTime), "T.CSV has no binary table with a column BJD");
  EXPECT_EQ(inputFailure(bytes.substr(0, 7000)), "T.CSV is cut short: its table needs 74880 bytes, the file has 7000");
  // The opening keyword is enough to have the text read as FITS, so a broken header is reported as
  // such and not as a bad table. The string is 15 bytes long, short of one 80-byte card.
  EXPECT_EQ(inputFailure("SIMPLE  = what\n"),
            "T.CSV: damaged FITS header: card 1 of HDU 1: the file ends inside the card, after 15 of its 80 bytes");
}

// Synthetic multi-periodic series, the times written as a file would hold
// them with six decimals, from 0 and from 2,459,000.
std::string seriesText(double start, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> noise(0, 0.002);
  std::string text = "# bjd mag err\n";
  for (int night = 0; night < 20; ++night) {
    for (int k = 0; k < 40; ++k) {
      // The steps are 0.3 / 40 = 0.0075 d and the jitter stays below 0.002 d, so the times still
      // increase within a night.
      const double t = night + 0.3 * k / 40 + 0.002 * unit(random);
      const double value = 0.02 * std::sin(2 * M_PI * (12.345 * t + 0.1)) +
                           0.011 * std::sin(2 * M_PI * (16.789 * t + 0.7)) + noise(random);
      char line[96];
      // The value comes from t before the start is added, and t is rounded to six decimals first,
      // so both files hold the same values and the same fractions of a day.
      std::snprintf(line, sizeof line, "%.6f %.6f 0.002\n", start + std::round(t * 1e6) / 1e6, value);
      text += line;
    }
  }
  return text;
}

TEST(SeriesInputTest, ShiftingTheTimesBy2459000DaysChangesNothing) {
  // Equal seeds give both texts the same jitter and noise, which leaves the start as their only
  // difference.
  std::mt19937_64 first(16), second(16);
  const std::string fromZero = seriesText(0, first);
  const std::string fromBjd = seriesText(2459000, second);
  const SeriesInput a = fromText(fromZero), b = fromText(fromBjd);
  EXPECT_NEAR(b.series.epoch - a.series.epoch, 2459000, 1e-9);
  science::PrewhitenSettings settings;
  // The grid is built once, from the first series, and serves both runs, so a difference in the
  // results cannot come from different trial frequencies.
  settings.grid = *science::searchGrid(a.series, 0, 25.0, 10);
  settings.count = 2;
  const science::Prewhitening left = science::prewhiten(a.series, settings);
  const science::Prewhitening right = science::prewhiten(b.series, settings);
  ASSERT_EQ(left.found.size(), 2u);
  ASSERT_EQ(right.found.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const science::FoundFrequency &l = left.found[i], &r = right.found[i];
    // The limit is a thousandth of the fit's own error, so a shift may cost rounding but nothing
    // that matters beside the noise.
    EXPECT_LT(std::abs(l.fit.frequency - r.fit.frequency), 1e-3 * l.fitError.frequency) << i;
    EXPECT_LT(std::abs(l.fit.amplitude - r.fit.amplitude), 1e-3 * l.fitError.amplitude) << i;
    // Phases are in cycles and wrap at 1. The remainder brings the difference into -0.5 to 0.5, so
    // 0.9999 and 0.0001 count as 0.0002 apart.
    const double phase = std::remainder(l.fit.phase - r.fit.phase, 1.0);
    EXPECT_LT(std::abs(phase), 1e-3 * l.fitError.phase) << i;
  }
  EXPECT_NEAR(left.found[0].fit.frequency, 12.345, 5 * left.found[0].fitError.frequency);
  std::cout << "shifted by 2459000 d, f1 moved by " << left.found[0].fit.frequency - right.found[0].fit.frequency
            << " c/d (sigma " << left.found[0].fitError.frequency << "), its phase by "
            << left.found[0].fit.phase - right.found[0].fit.phase << " (sigma " << left.found[0].fitError.phase
            << ")\n";
}

// The unit the axes name comes from the file: a FITS column's TUNIT, a
// table column's name with the unit in brackets, nothing from the dialogue's records.
TEST(SeriesInputTest, TheValuesUnitAsTheFileStatesIt) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string valueColumn;  ///< --value; empty: the default
    const char* unit;
  };
  const std::string fits = fitsBytes(lightCurveRows());
  const Case cases[] = {
      {"FITS, the default column's TUNIT, trimmed", fits, "", "e-/s"},
      {"FITS, a column asked for", fits, "SAP_FLUX", "e-/s"},
      {"FITS, a column without TUNIT", fits, "QUALITY", ""},
      {"a table column named with its unit", "time,flux [mJy],err\n1,2,0.1\n2,3,0.1\n3,1,0.1\n4,2,0.1\n", "", "mJy"},
      {"in parentheses", "time flux(e-/s)\n1 2\n2 3\n3 1\n4 2\n", "", "e-/s"},
      {"a column's name alone", "time,mag\n1,2\n2,3\n3,1\n4,2\n", "", ""},
      {"the dialogue's records", "1 2\n2 3\n3 1\n4 2\n", "", ""},
  };
  for (const Case& c : cases) {
    SeriesRequest request;
    request.columns.value = c.valueColumn;
    const SeriesInput input = fromText(c.bytes, request);
    EXPECT_EQ(input.report.valueUnit, c.unit) << c.what;
  }
}

TEST(SeriesInputTest, UnitsInColumnNames) {
  struct Case {
    const char* column;
    const char* unit;
  };
  // The unit is the last bracketed part, trimmed, so f(x) [W m-2] gives W m-2 and not x. A bracket
  // left open gives none, nor does one with no name before it, as in [mag].
  const Case cases[] = {
      {"flux [e-/s]", "e-/s"}, {"flux(mJy)", "mJy"}, {"flux ( mJy )", "mJy"}, {"mag", ""},
      {"[mag]", ""},           {"flux [e-/s", ""},   {"f(x) [W m-2]", "W m-2"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unitInColumnName(c.column), c.unit) << c.column;
}

}  // namespace
}  // namespace dft::kit
