// The amplitude table read back for its picture.
#include <gtest/gtest.h>

#include <string>

#include "dftkit/io/amplitude_table_input.h"
#include "dftkit/io/input_error.h"

namespace dft::kit {
namespace {

// Tells an amplitude table by its column line, then reads its rows back as frequency, period,
// power and window. HEADING holds two leading comment lines, which the cases put before a column
// line and rows of their own, so both functions work on text in memory. Malformed tables go
// through the same reader and must be refused with the exact message.
const char* const HEADING =
    "# S.DAT: 4 observations over 3 d, every weight equal; times from epoch 1.5\n"
    "# amplitude A(f) = 2 |sum w (x - m) exp(-2 pi i f t)| / sum w, m = sum w x / sum w\n";

TEST(AmplitudeTableInputTest, TheHeadingTellsTheTable) {
  struct Case {
    const char* what;
    std::string text;
    bool table;
  };
  // The column line decides: a comment naming frequency and amplitude, ahead of the first row. The
  // same line after a row no longer counts.
  const Case cases[] = {
      {"amplitude's own heading", std::string(HEADING) + "# frequency amplitude\n0 1\n", true},
      {"with the window", std::string(HEADING) + "# frequency amplitude window\n0 1 1\n", true},
      {"CR LF line ends", "# x\r\n# frequency amplitude\r\n0 1\r\n", true},
      {"the dialogue's spectrum file", "    1.000000E-02    100.000000    1.000000E-03    1.000000E-02\r\n", false},
      {"a heading without the columns", "# frequency power\n0 1\n", false},
      {"the columns after a row", "0 1\n# frequency amplitude\n", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAmplitudeTable(c.text), c.table) << c.what;
}

TEST(AmplitudeTableInputTest, RowsBecomeLinesOfAmplitude) {
  const AmplitudeTableLines read =
      readAmplitudeTable(std::string(HEADING) + "# frequency amplitude window\n0 1e-15 1\n0.25 0.5 0.2\n", "A.TXT");
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_TRUE(read.hasWindow);
  // The period is 1 / frequency, so 0.25 gives 4; frequency 0 has no such quotient and stores 0.
  EXPECT_EQ(read.lines[0].period, 0.0f) << "no period at f = 0";
  EXPECT_EQ(read.lines[1].frequency, 0.25f);
  EXPECT_EQ(read.lines[1].period, 4.0f);
  EXPECT_EQ(read.lines[1].power, 0.5f);
  EXPECT_EQ(read.lines[1].window, 0.2f);

  struct Refusal {
    std::string text;
    const char* message;
  };
  const Refusal refusals[] = {
      {"# frequency amplitude\n0 1\n0.1\n", "A.TXT, line 3: needs 2 numbers, frequency and amplitude"},
      {"# frequency amplitude window\n0 1\n", "A.TXT, line 2: needs 3 numbers, frequency, amplitude and window"},
      {"# frequency amplitude\n0 x\n", "A.TXT, line 2: needs 2 numbers, frequency and amplitude"},
      {"# frequency amplitude\n", "A.TXT holds no rows of frequency and amplitude"},
  };
  for (const Refusal& r : refusals) {
    try {
      readAmplitudeTable(r.text, "A.TXT");
      ADD_FAILURE() << r.message;
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()), r.message);
    }
  }
}

}  // namespace
}  // namespace dft::kit
