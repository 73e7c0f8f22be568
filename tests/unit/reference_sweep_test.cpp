// The program's scan and sweep against a reference written plainly beside
// them: one loop over the observations with glibc's cosl and sinl, every
// 32-bit store written out as its own statement and everything else in long
// double. The spectrum files must agree byte for byte, so any change to which
// quantity is rounded where shows up as a changed record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/fault_policy.h"
#include "analysis/frequency_record.h"
#include "analysis/periodogram.h"
#include "analysis/series_scan.h"
#include "recordio/field_formatter.h"
#include "run_end.h"
#include "scratch_dir.h"

namespace dft {
namespace {

struct PlainSample {
  float time;
  float value;
};

// Observations of a data file of plain records "time value": each number to
// the nearest double, then to the nearest float, as the reader converts.
std::vector<PlainSample> plainSamples(const std::string& text) {
  std::vector<PlainSample> samples;
  const char* cursor = text.c_str();
  while (true) {
    char* end = nullptr;
    const double time = std::strtod(cursor, &end);
    if (end == cursor) break;
    cursor = end;
    const double value = std::strtod(cursor, &end);
    samples.push_back({static_cast<float>(time), static_cast<float>(value)});
    cursor = end;
  }
  return samples;
}

struct PlainSummary {
  float meanValue;
  float lowestFrequency;
  float highestFrequency;
};

// The scan of a first run: the last time starts at zero and stays so when
// a negative count makes no pass.
PlainSummary referenceScan(const std::vector<PlainSample>& samples, std::int32_t count) {
  const float firstTime = samples.at(0).time;
  float lastTime = 0;
  float sum = 0;
  for (std::int64_t j = 0; j < count; ++j) {
    long double total = static_cast<long double>(sum) + samples.at(j).value;
    sum = static_cast<float>(total);
    lastTime = samples.at(j).time;
  }
  PlainSummary summary;
  long double mean = static_cast<long double>(sum) / count;
  summary.meanValue = static_cast<float>(mean);
  long double timeSpan = static_cast<long double>(lastTime) - firstTime;
  long double lowest = 1.0L / timeSpan;
  summary.lowestFrequency = static_cast<float>(lowest);
  long double highest = count / (timeSpan * 2.0L);
  summary.highestFrequency = static_cast<float>(highest);
  return summary;
}

// The spectrum file the sweep must write, record by record.
std::string referenceSpectrum(const std::vector<PlainSample>& samples, std::int32_t count,
                              std::int32_t frequencyCount, const PlainSummary& summary) {
  const long double angleFactor = 6.28318500518798828125L;
  long double range = static_cast<long double>(summary.highestFrequency) - summary.lowestFrequency;
  long double extendedStep = range / frequencyCount;
  const float step = static_cast<float>(extendedStep);
  std::string file;
  for (std::int64_t i = 0; i < frequencyCount; ++i) {
    long double extendedFrequency = static_cast<long double>(i) * step + summary.lowestFrequency;
    const float frequency = static_cast<float>(extendedFrequency);
    float devCos = 0, devSin = 0, cosSum = 0, sinSum = 0;
    for (std::int64_t j = 0; j < count; ++j) {
      const PlainSample& sample = samples.at(j);
      long double theta = (static_cast<long double>(frequency) * sample.time) * angleFactor;
      float theta32 = static_cast<float>(theta);
      long double extendedCosine = cosl(theta);
      float cosine = static_cast<float>(extendedCosine);
      long double deviation = static_cast<long double>(sample.value) - summary.meanValue;
      float deviation32 = static_cast<float>(deviation);
      long double devCosTotal = deviation * cosine + devCos;
      devCos = static_cast<float>(devCosTotal);
      long double sine = sinl(theta32);
      float sine32 = static_cast<float>(sine);
      long double devSinTotal = sine * deviation32 + devSin;
      devSin = static_cast<float>(devSinTotal);
      long double cosTotal = static_cast<long double>(cosine) + cosSum;
      cosSum = static_cast<float>(cosTotal);
      long double sinTotal = static_cast<long double>(sine32) + sinSum;
      sinSum = static_cast<float>(sinTotal);
    }
    long double b = static_cast<long double>(devCos) / count;
    long double a = static_cast<long double>(devSin) / count;
    long double extendedPower = b * b + a * a;
    const float power = static_cast<float>(extendedPower);
    long double c = static_cast<long double>(cosSum) / count;
    long double s = static_cast<long double>(sinSum) / count;
    long double extendedWindow = c * c + s * s;
    const float window = static_cast<float>(extendedWindow);
    long double extendedPeriod = 1.0L / frequency;
    const float period = static_cast<float>(extendedPeriod);
    file += freeRecord({frequency, period, power, window}).front() + "\r\n";
  }
  return file;
}

// `count` observations at sorted random times over `span` days from `start`,
// with values of about `level`, as records "time value" with four decimals.
std::string randomSeries(unsigned seed, int count, double start, double span, double level) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> offset(0.0, span);
  std::normal_distribution<double> noise(0.0, level * 0.05 + 0.1);
  std::vector<double> times{start, start + span};
  for (int k = 2; k < count; ++k) times.push_back(start + offset(generator));
  std::sort(times.begin(), times.end());
  std::string text;
  char record[64];
  for (double time : times) {
    const double value = level + 0.4 * std::sin(time * 0.7) + noise(generator);
    std::snprintf(record, sizeof record, "%.4f %.4f\r\n", time, value);
    text += record;
  }
  return text;
}

// Values of both signs from 10^-3 to 10^3, so that most deviations from the
// mean are not exact in 32 bits, at sorted random times over 80 days.
std::string valuesOfManyMagnitudes(unsigned seed, int count) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> offset(0.0, 80.0);
  std::uniform_real_distribution<double> decade(-3.0, 3.0);
  std::vector<double> times{0.0, 80.0};
  for (int k = 2; k < count; ++k) times.push_back(offset(generator));
  std::sort(times.begin(), times.end());
  std::string text;
  char record[64];
  for (double time : times) {
    const double magnitude = std::pow(10.0, decade(generator));
    std::snprintf(record, sizeof record, "%.5f %.6g\n", time, generator() % 2 ? magnitude : -magnitude);
    text += record;
  }
  return text;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct DataSet {
  const char* name;  ///< also the test case's name
  std::string data;
  std::int32_t observationCount;
  std::int32_t frequencyCount;
};

// Test names and failure messages show the data set by its name.
void PrintTo(const DataSet& set, std::ostream* out) { *out << set.name; }

std::vector<DataSet> dataSets() {
  std::string decreasing;
  for (int k = 40; k > 0; --k) decreasing += std::to_string(k * 1.37) + " " + std::to_string(k % 7) + "\n";
  std::string equalValues;
  for (int k = 0; k < 60; ++k) equalValues += std::to_string(k * 0.83 + (k % 3) * 0.29) + " 5\n";
  return {
      {"TheExample", readAll(DFT_SOURCE_DIR "/examples/ESTEL.DAT"), 200, 500},
      {"RandomSeries", randomSeries(7, 150, 0.0, 37.5, 3.2), 150, 300},
      {"RandomSeriesOfLargeValues", randomSeries(11, 90, 13.0, 240.0, 8250.0), 90, 400},
      {"First120Of200Observations", randomSeries(23, 200, 1.5, 50.0, 0.02), 120, 257},
      {"ValuesOfManyMagnitudes", valuesOfManyMagnitudes(3, 160), 160, 320},
      // 2^21 < t < 2^22: times on a quarter-day grid and angles beyond 2^27 radians.
      {"JulianDateTimes", randomSeries(5, 200, 2451545.0, 10.0, 11.0), 200, 250},
      {"TimesThatDecrease", decreasing, 40, 90},
      {"NegativeN", "4 1\n5 2\n", -3, 7},
      {"ValuesEqual", equalValues, 60, 120},
  };
}

class ReferenceSweepTest : public testing::ScratchDirTest, public ::testing::WithParamInterface<DataSet> {};

// One setting of the sweep's environment for a scope, and the one before
// it back at its end.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedSetting() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// Every way the sweep can run: one pass per frequency; these small sets
// without a setting (one pass too, since blocks cannot pay); blocks on the
// main thread; blocks on workers.
struct SweepSetting {
  const char* name;
  const char* onePass;
  const char* threads;
};
constexpr SweepSetting SWEEP_SETTINGS[] = {
    {"OnePass", "1", "8"}, {"Unset", nullptr, nullptr}, {"OneThread", nullptr, "1"}, {"FourThreads", nullptr, "4"},
};

TEST_P(ReferenceSweepTest, SpectrumFileMatchesThePlainReferenceByteForByte) {
  const DataSet& set = GetParam();
  ASSERT_FALSE(set.data.empty());
  const std::vector<PlainSample> samples = plainSamples(set.data);
  const PlainSummary expectedSummary = referenceScan(samples, set.observationCount);
  const std::string expected = referenceSpectrum(samples, set.observationCount, set.frequencyCount, expectedSummary);

  writeFile("DATA.DAT", set.data);
  for (const SweepSetting& setting : SWEEP_SETTINGS) {
    SCOPED_TRACE(setting.name);
    const ScopedSetting onePass("DFTPERIOD_ONE_PASS", setting.onePass);
    const ScopedSetting threads("DFTPERIOD_THREADS", setting.threads);
    RunMemory memory;
    testing::Ending ending = testing::runCatchingEnd([&] {
      const SeriesSummary summary = scanSeries(memory, "DATA.DAT", set.observationCount);
      sweepSpectrum(memory, "DATA.DAT", "SPEC.DAT", set.observationCount, set.frequencyCount, summary);
    });
    ASSERT_FALSE(ending.ended) << ending.report;
    const std::string written = readFile("SPEC.DAT");
    ASSERT_EQ(written.size(), expected.size());
    // The first differing record, whole, rather than a screen of bytes.
    for (std::size_t at = 0; at < expected.size(); at += 66) {
      ASSERT_EQ(written.substr(at, 66), expected.substr(at, 66)) << "record " << at / 66 + 1;
    }
  }
}

// The committed spectrum of the sample data set, which the end-to-end tests
// require of the real program, is the reference's own.
TEST(ReferenceSweep, ExampleFixtureIsTheReferenceSpectrum) {
  const std::vector<PlainSample> samples = plainSamples(readAll(DFT_SOURCE_DIR "/examples/ESTEL.DAT"));
  const std::string expected = referenceSpectrum(samples, 200, 500, referenceScan(samples, 200));
  EXPECT_EQ(readAll(DFT_SOURCE_DIR "/tests/fixtures/estel/ESPECTRE.DAT"), expected);
}

INSTANTIATE_TEST_SUITE_P(DataSets, ReferenceSweepTest, ::testing::ValuesIn(dataSets()),
                         [](const ::testing::TestParamInfo<DataSet>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace dft
