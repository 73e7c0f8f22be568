// dftkit reads the spectrum and phase files by the dialogue's own free-form
// rules, and tells a malformed file by name, record and reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/real_records.h"
#include "dftkit/io/run_end_trap.h"

namespace dft::kit {
namespace {

using Records = std::vector<std::vector<float>>;

// Each text is read at four values a record and compared float for float, without a tolerance:
// 1.234570E-02 in the file must round to the same float as the literal 0.0123457f. The corner is
// printed on failure to tell which row broke.
TEST(PlotInputTest, RecordsAsTheDialogueReadsThem) {
  struct Case {
    const char* corner;
    std::string text;
    Records records;
  };
  // How the less plain rows work out: 2*5 stands for two fives, so "2*5 6,7" fills a record of
  // four. In "5,,,," the empty places take 2, 3 and 4 from the record before, and "9 /" leaves the
  // same three places untouched. 1.5+3 is 1.5 times ten to the third, 2-2 is 0.02, and a lone
  // point reads as 0.
  const Case cases[] = {
      {"the dialogue's own layout", "    1.234570E-02       81.000000    3.456789E-01    2.340000E-02\r\n",
       {{0.0123457f, 81.0f, 0.3456789f, 0.0234f}}},
      {"commas, TABs and a repeat count", "1,2\t3 4\r\n2*5 6,7\r\n", {{1, 2, 3, 4}, {5, 5, 6, 7}}},
      {"a record over two lines", "1 2\r\n3 4\r\n", {{1, 2, 3, 4}}},
      {"null values keep the previous record's", "1 2 3 4\r\n5,,,,\r\n", {{1, 2, 3, 4}, {5, 2, 3, 4}}},
      {"a slash ends the record early", "1 2 3 4\r\n9 /\r\n", {{1, 2, 3, 4}, {9, 2, 3, 4}}},
      {"extra values are skipped with their record", "1 2 3 4 99\r\n5 6 7 8\r\n", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"exponents without a letter and D exponents", "1.5+3 1.5D-1 2-2 .\r\n", {{1500, 0.15f, 0.02f, 0}}},
      {"last record without LF, Ctrl-Z at the end", "1 2 3 4\r\n5 6 7 8\x1a\x1a", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"blank lines at the end", "1 2 3 4\r\n\r\n   \r\n", {{1, 2, 3, 4}}},
      {"nothing at all", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readRealRecords(c.text, "E.DAT", 4).values, c.records) << c.corner;
  // The null rule again at another record length: with two values a record, "3,," gives the 3 and
  // takes the 2 from the record before.
  EXPECT_EQ(readRealRecords("1 2\r\n3,,\r\n", "F.DAT", 2).values, (Records{{1, 2}, {3, 2}}));
}

// A spectrum or phase table kept by other tools: "#" comment lines anywhere a
// record may begin, and before the first record a line of column names.
TEST(PlotInputTest, CommentsAndAHeaderAsTablesHaveThem) {
  struct Case {
    const char* corner;
    std::string text;
    Records records;
  };
  // Both LF and CR LF endings occur here, and commas, TABs and blanks as separators. Neither a
  // comment nor the line of names may count as a record, so the expected lists hold the number
  // rows alone.
  const Case cases[] = {
      {"a comment and a header", "# from my script\nfrequency,period,power,window\n1,2,3,4\n5,6,7,8\n",
       {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"a header alone, TABs", "f\tP\tpower\twindow\r\n1\t2\t3\t4\r\n", {{1, 2, 3, 4}}},
      {"comments between records and indented", "1 2 3 4\n  # a gap in the night\n\n5 6 7 8\n# end\n",
       {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"blank lines before the comment", "\n\r\n# c\n1 2 3 4\n", {{1, 2, 3, 4}}},
      {"a comment with no line end", "1 2 3 4\n# end", {{1, 2, 3, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(readRealRecords(c.text, "E.CSV", 4).values, c.records) << c.corner;
  // A table's row holds its record whole: the reader does not complete it
  // from the next row, as it completes the dialogue's records.
  try {
    readRealRecords("# frequency amplitude\n0.1 0.5\n0.2 0.7\n", "A.TXT", 4);
    // ADD_FAILURE notes the failure and goes on without throwing an InputError, so a text that is
    // wrongly accepted does not reach the catch block below.
    ADD_FAILURE() << "a row of two values read as half a record";
  } catch (const InputError& error) {
    // Looks for a part of the message only, so text before or after it may change without breaking
    // the test.
    EXPECT_NE(std::string(error.what()).find("A.TXT, record 1 (line 2): \"0.1 0.5\" holds fewer than the 4 values of a record"),
              std::string::npos)
        << error.what();
  }
  // Names after the first record are no header but a value that will not do.
  try {
    readRealRecords("1 2 3 4\nf P power window\n", "E.CSV", 4);
    ADD_FAILURE() << "a second header accepted";
  } catch (const InputError& error) {
    EXPECT_NE(std::string(error.what()).find("E.CSV, record 2: invalid real"), std::string::npos) << error.what();
  }
  // The first records only: what follows them is not looked at.
  EXPECT_EQ(readRealRecords("1 2\r\n3 4\r\nx y\r\n", "D.DAT", 2, 2).values, (Records{{1, 2}, {3, 4}}));
}

TEST(PlotInputTest, LastRecordWithoutLineEndIsNamed) {
  struct Case {
    const char* corner;
    std::string text;
    const char* warning;
  };
  // The number in the warning is that of the last record, so two records give 2. An empty warning
  // asks for silence: blanks or a comment after the last ended record must not be taken for an
  // unended one.
  const Case cases[] = {
      {"unended record", "1 2 3 4\r\n5 6 7 8", "dftkit: warning: E.DAT, record 2 has no line end; read as if it had one\n"},
      {"unended, then Ctrl-Z", "1 2 3 4\x1a", "dftkit: warning: E.DAT, record 1 has no line end; read as if it had one\n"},
      {"a CR alone is no line end", "1 2 3 4\r", "dftkit: warning: E.DAT, record 1 has no line end; read as if it had one\n"},
      {"ended", "1 2 3 4\r\n", ""},
      {"trailing blanks only", "1 2 3 4\r\n  \t", ""},
      {"a last comment without line end is no record", "1 2 3 4\r\n # end", ""},
  };
  for (const Case& c : cases) {
    // A new stream for each case, since the comparison is with the whole of what was written and
    // an earlier warning would spoil the next row.
    std::ostringstream warnings;
    warnIfUnended(readRealRecords(c.text, "E.DAT", 4), "E.DAT", warnings);
    EXPECT_EQ(warnings.str(), c.warning) << c.corner;
  }
}

TEST(PlotInputTest, MalformedFilesAreToldByRecordAndReason) {
  struct Case {
    const char* corner;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"invalid real", "1.5x 2 3 4\r\n", "E.DAT, record 1: invalid real in \"1.5x 2 3 4\""},
      {"invalid real at a record end", "1 2 3 4\r\n1 2 3 4x\r\n", "E.DAT, record 2: invalid real in \"1 2 3 4x\""},
      {"quoted text", "1 2 3 4\r\n1 'a' 3 4\r\n",
       "E.DAT, record 2: text or complex value where a number is expected"},
      {"out of range", "1 2 1e39 4\r\n", "E.DAT, record 1: real value out of range"},
      {"repeat count below 1", "0*1 2 3 4\r\n", "E.DAT, record 1: repeat count less than 1"},
      {"record that is not a line", "1 2\r\n3 4\r\n5 6\r\n7 x\r\n", "E.DAT, record 2 (line 4): invalid real in \"7 x\""},
      {"file ends inside a record", "1 2 3 4\r\n5 6\r\n",
       "E.DAT, record 2: the file ends before the record's 4 values are complete"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // The InputError is caught inside the loop so that the capture of stderr opened just before is
    // closed for each row; googletest allows one open capture at a time.
    try {
      readRealRecords(c.text, "E.DAT", 4);
      ADD_FAILURE() << c.corner << ": accepted";
    } catch (const InputError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.corner << ": " << error.what();
    }
    // The reason must travel in the exception alone. Anything printed on stderr as well would
    // reach the user twice or out of place.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.corner << ": the dialogue's report leaked";
  }
  // A trapped failure leaves the reader ready for the next file.
  EXPECT_EQ(readRealRecords("1 2\r\n", "F.DAT", 2).values, (Records{{1, 2}}));
}

TEST(PlotInputTest, FilesByName) {
  char name[] = "/tmp/dftkit-input-XXXXXX";
  // mkstemp writes the chosen letters over the XXXXXX, so the name has to be a writable array. The
  // descriptor serves only to create the file; from here on it is opened by name.
  const int descriptor = ::mkstemp(name);
  ASSERT_GE(descriptor, 0);
  ::close(descriptor);
  // Mode "wb" empties the file first, so each call replaces the whole content, and the bytes go
  // out unchanged, CR LF included.
  const auto write = [&](const std::string& bytes) {
    std::FILE* file = std::fopen(name, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  };
  std::ostringstream warnings;
  write("0.1 10 0.5 0.01\r\n0.2 5 0.25 0.02\r\n");
  const std::vector<SpectrumLine> spectrum = readSpectrumFile(name, warnings);
  ASSERT_EQ(spectrum.size(), 2u);
  EXPECT_EQ(spectrum[1].period, 5.0f);
  // Period and window are the second and fourth values of a record: the second record is 0.2 5
  // 0.25 0.02.
  EXPECT_EQ(spectrum[1].window, 0.02f);
  // Two values a record: the rest of each record is skipped.
  const std::vector<PhaseLine> phases = readPhaseFile(name, warnings);
  ASSERT_EQ(phases.size(), 2u);
  // The same file read as phases: 0.2 and 5 are taken from the second record, 0.25 and 0.02 are
  // passed over.
  EXPECT_EQ(phases[1].phase, 0.2f);
  EXPECT_EQ(phases[1].value, 5.0f);

  // One stream served both reads, so this covers the spectrum and the phases together; both
  // records end with CR LF.
  EXPECT_EQ(warnings.str(), "");

  // Values no spectrum holds are refused by record.
  const struct {
    const char* text;
    const char* message;
  } impossible[] = {
      {"0.1 10 0.5 0.01\r\n0.2 5 -0.25 0.02\r\n", ", record 2: a negative power (-2.500000E-01) no spectrum holds"},
      {"0.1 10 0.5 1.5\r\n", ", record 1: a spectral window of 1.500000 lies outside [0, 1]"},
      {"0.1 10 0.5 -1E-3\r\n", ", record 1: a spectral window of -1.000000E-03 lies outside [0, 1]"},
  };
  for (const auto& c : impossible) {
    write(c.text);
    try {
      readSpectrumFile(name, warnings);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const InputError& error) {
      // The whole message is compared here, not a part: it must begin with the file's name exactly
      // as it was passed in.
      EXPECT_EQ(std::string(error.what()), name + std::string(c.message));
    }
  }
  // The limits themselves are allowed: a power of 0, and a window of 0 or of 1.
  write("0.1 10 0 0\r\n0.2 5 0.25 1\r\n");
  EXPECT_EQ(readSpectrumFile(name, warnings).size(), 2u);

  // A blank line holds no record. readRealRecords returns an empty list for an empty text, but the
  // two file readers must refuse a file that yields nothing.
  write("\r\n");
  EXPECT_THROW(readSpectrumFile(name, warnings), InputError);
  EXPECT_THROW(readPhaseFile(name, warnings), InputError);
  std::remove(name);
  try {
    readSpectrumFile(name, warnings);
    ADD_FAILURE() << "a missing file was read";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + std::string(name) + ": No such file or directory");
  }
}

TEST(PlotInputTest, ReportReason) {
  // The reason is what follows "- " on the report's second line, without the line end; an empty
  // report gets a fixed phrase instead.
  EXPECT_EQ(reportReason("\r\nrun-time error F6103: READ(X)\r\n- invalid real\r\n"), "invalid real");
  EXPECT_EQ(reportReason("\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n"), "log10: SING error");
  EXPECT_EQ(reportReason(""), "unreadable value");
}

}  // namespace
}  // namespace dft::kit
