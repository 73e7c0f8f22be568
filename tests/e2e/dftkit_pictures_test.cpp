// The pictures' inputs as a user gives them: a data file folded by a period,
// and a prewhitening in magnitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dftkit_run.h"
#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

// Nightly magnitudes of a star with a 0.137-day period, at BJD times.
std::string nightlyMagnitudes() {
  // The sum has no random part, so each call returns the same 240 lines: 40 nights of 6 points
  // 0.05 days apart, from 2459000.1 to 2459039.35. The cosine of 0.004 mag varies from point to
  // point in place of noise.
  std::string text;
  char record[64];
  for (int night = 0; night < 40; ++night) {
    for (int i = 0; i < 6; ++i) {
      const double time = 2459000.1 + night + 0.05 * i;
      std::snprintf(record, sizeof record, "%.6f %.5f\n", time,
                    12 + 0.05 * std::sin(2 * M_PI * (time - 2459000) / 0.137) + 0.004 * std::cos(7.0 * night + i));
      text += record;
    }
  }
  return text;
}

using e2e::dftkit;

TEST(DftkitPicturesTest, ADataFileIsFoldedByTheGivenPeriod) {
  e2e::ScratchDir scratch;
  scratch.writeFile("STAR.DAT", nightlyMagnitudes());
  const RunResult folded = dftkit(scratch, {"phase", "STAR.DAT", "--period", "0.137", "--magnitudes", "-o", "f.svg"});
  EXPECT_TRUE(exitedWith(folded, 0));
  EXPECT_EQ(folded.err, "");
  ASSERT_TRUE(scratch.exists("f.svg"));
  // With a start position of 0, rfind can match only at index 0, so this asks whether the file
  // begins with the XML declaration.
  EXPECT_EQ(scratch.readFile("f.svg").rfind("<?xml", 0), 0u);

  const RunResult unfolded = dftkit(scratch, {"phase", "STAR.DAT", "-o", "g.svg"});
  EXPECT_TRUE(exitedWith(unfolded, 1));
  // The whole message is compared. Its two ends are the data's 2459000.1 and 2459039.35, shown to
  // the day.
  EXPECT_EQ(unfolded.err, "dftkit: STAR.DAT: its first column runs from 2459000 to 2459039 days, not phases "
                          "within [-1, 1]; give --period P to fold its times\n");
  EXPECT_FALSE(scratch.exists("g.svg"));
}

TEST(DftkitPicturesTest, PrewhiteningInMagnitudes) {
  e2e::ScratchDir scratch;
  scratch.writeFile("STAR.DAT", nightlyMagnitudes());
  // Only the extension changes between runs. Each picture has its own name, so a file from an
  // earlier round cannot satisfy the check.
  for (const char* picture : {"p.png", "p.svg", "p.pdf"}) {
    const RunResult outcome =
        dftkit(scratch, {"prewhiten", "STAR.DAT", "--fmax", "12", "--count", "2", "--magnitudes", "--plot", picture});
    EXPECT_TRUE(exitedWith(outcome, 0)) << picture;
    EXPECT_TRUE(scratch.exists(picture)) << picture;
  }
}

}  // namespace
