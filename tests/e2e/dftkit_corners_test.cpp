// Corners of batch and of the input that no other run reaches, one table
// row each: the files a case starts from, the runs in order with the exit
// status each must give, then what must hold of the last run's output or of
// the files it left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../unit/fits_light_curve.h"
#include "harness.h"

namespace {

using e2e::exitedWith;
using e2e::RunResult;

// 300 observations over 60 days with a term of 0.37 c/d; `errors` adds a
// column of errors that vary.
std::string series(int seed, bool errors = false) {
  std::string text;
  for (int j = 0; j < 300; ++j) {
    const double t = 0.2 * j + 0.05 * std::sin(j * (seed + 1.3));
    const double y = 10 + std::sin(2 * M_PI * 0.37 * t) + 0.05 * std::sin(j * j * (0.7 + 0.1 * seed));
    char line[96];
    if (errors) {
      std::snprintf(line, sizeof line, "%.7f %.7f %.4f\n", t, y, 0.02 + 0.01 * (j % 3));
    } else {
      std::snprintf(line, sizeof line, "%.7f %.7f\n", t, y);
    }
    text += line;
  }
  return text;
}

void writeLightCurve(const e2e::ScratchDir& scratch, const std::string& name) {
  std::vector<dft::testing::LightCurveRow> rows;
  for (int j = 0; j < 1440; ++j) {
    const double time = 2000.0 + j / 360.0;
    const float flux = static_cast<float>(1000 + 5 * std::sin(2 * M_PI * 2.5 * time) + 0.3 * std::sin(j * j * 0.7));
    rows.push_back({time, flux, 0.3f + 0.1f * static_cast<float>(j % 4), 0});
  }
  dft::testing::writeLightCurve(scratch.pathOf(name), rows);
}

// A path of 615 characters (three folders of 200), longer than a line buffer
// of 512 holds.
const std::string LONG_FOLDERS = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c') + "/";
const std::string LONG_NAME = LONG_FOLDERS + "LONG.DAT";

struct File {
  std::string name;
  std::string text;  ///< "FITS": a light curve written by cfitsio; a name ending in '/' is a folder
};

struct Step {
  std::vector<std::string> args;
  int status;
};

struct Corner {
  const char* name;
  std::vector<File> files;
  std::vector<Step> runs;
  const char* inspected;        ///< "out", "err", or a file the last run left
  std::string contains;         ///< must be in it
  std::string sameAs = "";      ///< when given, a file the inspected one must equal byte for byte
};

std::vector<Corner> corners() {
  return {
      // The path listed twice: the table holds it once, so the resume runs it once more.
      {"ResumeRunsAPathListedTwiceAsOftenAsListed",
       {{"a.dat", series(1)}, {"b.dat", series(2)}, {"aba.txt", "a.dat\nb.dat\na.dat\n"}, {"ab.txt", "a.dat\nb.dat\n"}},
       {{{"batch", "--list", "aba.txt", "--out", "whole.csv"}, 0},
        {{"batch", "--list", "ab.txt", "--out", "resumed.csv"}, 0},
        {{"batch", "--list", "aba.txt", "--out", "resumed.csv", "--resume"}, 0}},
       "resumed.csv",
       "a.dat",
       "whole.csv"},
      // A series that failed before the resume still fails the batch.
      {"AFailureBeforeTheResumeGivesStatus1",
       {{"bad.dat", "1 2\n2 x\n"}, {"a.dat", series(1)}, {"both.txt", "bad.dat\na.dat\n"}},
       {{{"batch", "bad.dat", "--out", "t.csv"}, 1}, {{"batch", "--list", "both.txt", "--out", "t.csv", "--resume"}, 1}},
       "err",
       "dftkit: 1 of 2 series failed; their rows say why\n"},
      // A list written on another system: CR LF ends no name.
      {"AListWithCrLfLineEnds",
       {{"a.dat", series(1)}, {"b.dat", series(2)}, {"list.txt", "a.dat\r\nb.dat\r\n"}},
       {{{"batch", "--list", "list.txt", "--out", "t.csv"}, 0}},
       "t.csv",
       "\nb.dat,"},
      // The last column of a FITS table by its number (QUALITY, the fifth), and
      // the number after it refused.
      {"TheLastFitsColumnByNumber",
       {{"LC.FITS", "FITS"}},
       {{{"prewhiten", "LC.FITS", "--count", "1", "--fmax", "10", "--value", "5"}, 0}},
       "out",
       "time TIME (BJD - 2457000 (TDB)), value QUALITY, no errors\n"},
      {"TheColumnAfterTheLastRefused",
       {{"LC.FITS", "FITS"}},
       {{{"prewhiten", "LC.FITS", "--count", "1", "--value", "6"}, 1}},
       "err",
       "LC.FITS has no column 6; its columns are TIME, SAP_FLUX, PDCSAP_FLUX, PDCSAP_FLUX_ERR, QUALITY\n"},
      // A long path in the heading of the amplitude table: whole, line and all.
      {"TheAmplitudeTableHeadsALongPathWhole",
       {{LONG_FOLDERS, ""}, {LONG_NAME, series(3)}},
       {{{"amplitude", LONG_NAME, "--fmax", "1"}, 0}},
       "out",
       "# " + LONG_NAME + ": 300 observations over 59.7645 d, every weight equal; times from epoch "},
  };
}

TEST(DftkitCorners, EachCornerGivesItsStatusAndOutput) {
  for (const Corner& c : corners()) {
    SCOPED_TRACE(c.name);
    e2e::ScratchDir scratch;
    for (const File& file : c.files) {
      if (file.name.back() == '/') {
        std::filesystem::create_directories(scratch.pathOf(file.name));
      } else if (file.text == "FITS") {
        writeLightCurve(scratch, file.name);
      } else {
        scratch.writeFile(file.name, file.text);
      }
    }
    RunResult last;
    for (const Step& run : c.runs) {
      last = e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, run.args, scratch.path(), {"LC_ALL=C"}});
      ASSERT_TRUE(exitedWith(last, run.status)) << run.args.front() << " " << run.args[1];
    }
    const std::string where = c.inspected;
    const std::string inspected = where == "out" ? last.out : where == "err" ? last.err : scratch.readFile(where);
    EXPECT_NE(inspected.find(c.contains), std::string::npos) << e2e::visible(inspected.substr(0, 2000));
    if (!c.sameAs.empty()) {
      EXPECT_BYTES_EQ(scratch.readFile(c.sameAs), inspected);
    }
  }
}

}  // namespace
