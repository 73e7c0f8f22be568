// The in-memory analysis against the dialogue's own through its units: the
// same records as the spectrum file holds them, the same period and error,
// and the same fault after the same records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_cycle.h"
#include "analysis/fault_policy.h"
#include "analysis/sample_sweep.h"
#include "recordio/free_form_reader.h"
#include "run_end.h"
#include "scratch_dir.h"

namespace dft {
namespace {

using testing::Ending;
using testing::runCatchingEnd;

// Runs the same samples through analyseSeries with its files and through sweepSamples in memory,
// then requires equal results.
class SampleSweepTest : public testing::ScratchDirTest {
 protected:
  // The dialogue's analysis of the samples written as a data file, each
  // number in the shortest text that reads back to its float.
  struct ThroughUnits {
    std::vector<SpectrumLine> lines;
    // Set only if analyseSeries returns, so it is compared only when neither side had a fault.
    PeriodEstimate estimate;
    Ending ending;
  };
  ThroughUnits throughUnits(const std::vector<Sample>& samples, std::int32_t frequencies) {
    std::string data;
    for (const Sample& sample : samples) {
      char record[64];
      // Nine significant digits are enough to identify any float: 0.1f is written as 0.100000001,
      // and the float nearest to that is 0.1f again.
      std::snprintf(record, sizeof record, "%.9g %.9g\r\n", sample.time, sample.value);
      data += record;
    }
    writeFile("D.DAT", data);
    // A test may come here more than once. Without this, a run that ends before opening its
    // spectrum would be credited with the records of the run before.
    std::filesystem::remove("S.DAT");
    ThroughUnits result;
    result.ending = runCatchingEnd([&] {
      RunMemory memory;
      result.estimate = analyseSeries(memory, "D.DAT", static_cast<std::int32_t>(samples.size()), "S.DAT", frequencies);
    });
    // A run that ended before creating the spectrum counts as one with no records.
    std::istringstream spectrum(std::filesystem::exists("S.DAT") ? readFile("S.DAT") : "");
    for (std::string a, b, c, d; spectrum >> a >> b >> c >> d;) {
      result.lines.push_back({convertReal(a).value, convertReal(b).value, convertReal(c).value, convertReal(d).value});
    }
    return result;
  }

  void expectSameAnalysis(const std::vector<Sample>& samples, std::int32_t frequencies, int workers) {
    const ThroughUnits expected = throughUnits(samples, frequencies);
    const SampleSweep got = sweepSamples(samples, frequencies, workers);
    // Must stop here on a difference, because the loop below indexes both vectors by the size of
    // one.
    ASSERT_EQ(expected.lines.size(), got.lines.size());
    for (std::size_t i = 0; i < got.lines.size(); ++i) {
      const SpectrumLine& e = expected.lines[i];
      const SpectrumLine& g = got.lines[i];
      // Exact equality, with no tolerance; a NaN on either side fails, since it is unequal even to
      // itself.
      ASSERT_TRUE(e.frequency == g.frequency && e.period == g.period && e.power == g.power && e.window == g.window)
          << "record " << i + 1;
    }
    ASSERT_EQ(expected.ending.ended, got.fault.has_value());
    if (got.fault) {
      EXPECT_EQ(expected.ending.report, heldFaultReport(*got.fault));
      EXPECT_EQ(expected.ending.status, heldFaultStatus(*got.fault));
    } else {
      EXPECT_EQ(expected.estimate.bestPeriod, got.estimate->bestPeriod);
      EXPECT_EQ(expected.estimate.periodError, got.estimate->periodError);
    }
  }
};

std::vector<Sample> randomSamples(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> gap(0.05f, 3.0f), value(-2, 14);
  std::vector<Sample> samples;
  float time = 2000;
  // Braces evaluate left to right, so each gap is drawn before its value and a seed gives one
  // fixed series. Gaps of about 0.05 or more are far above float spacing at these times, so the
  // times strictly increase.
  for (int j = 0; j < count; ++j) samples.push_back({time += gap(random), value(random)});
  return samples;
}

TEST_F(SampleSweepTest, RandomSeriesGiveTheDialoguesRecordsAndPeriod) {
  // Seeds 1 to 4 give 350, 650, 950 and 1250 samples, 700 to 2800 frequencies, and worker
  // arguments 1, 2, 0 and 1.
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    expectSameAnalysis(randomSamples(seed, 50 + 300 * static_cast<int>(seed)), 700 * static_cast<std::int32_t>(seed),
                       static_cast<int>(seed % 3));
  }
}

TEST_F(SampleSweepTest, FaultsComeBackAfterTheRecordsBelowThem) {
  // Angles past 2^31 radians from about 342 c/d: TLOSS part-way.
  std::vector<Sample> lost(99, Sample{1e6f, 1});
  for (std::size_t j = 0; j < lost.size(); ++j) lost[j].value = static_cast<float>(j % 7);
  // One float step above 1e6, the smallest span possible there. With 100 samples the frequencies
  // run from 1/0.0625 = 16 up to 100/0.125 = 800 in steps of 7.84, so about 42 records precede the
  // loss.
  lost.push_back({1e6f + 0.0625f, 3});
  expectSameAnalysis(lost, 100, 2);
  // Every time the same: the span is 0.
  expectSameAnalysis(std::vector<Sample>(5, Sample{3, 1}), 10, 0);
}

TEST(SampleSweep, RefusesWhatTheDialogueCouldNotBeAskedInMemory) {
  const std::vector<Sample> four = {{1, 2}, {2, 3}, {4, 1}, {7, 5}};
  EXPECT_THROW(sweepSamples({}, 10, 0), std::invalid_argument);
  // The four samples are usable, so only the zero frequency count can cause the exception.
  EXPECT_THROW(sweepSamples(four, 0, 0), std::invalid_argument);
}

}  // namespace
}  // namespace dft
