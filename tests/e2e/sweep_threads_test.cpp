// The sweep on any number of threads against one pass per frequency
// (DFTPERIOD_ONE_PASS=1), end to end: for every data set of the table and
// every thread count, the spectrum file, the terminal bytes, the report and
// the exit status are the same, including runs that end part-way through.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// A data set and the dialogue's answers for it. With `sweepData`, the data
// file name is left blank: the scan takes D.DAT from the command line, and the
// sweep, with no argument left, asks for a name and is given B.DAT, which
// holds `sweepData`: so the sweep's first pass can meet what the scan did not.
struct SweepCase {
  const char* name;
  std::string data;
  std::string answers;
  std::string sweepData = "";
  int status = 0;      ///< how the one-thread run ends
  int records = -1;    ///< spectrum records the one-thread run leaves (-1: not checked)
};

std::string answersFor(const std::string& count, const std::string& frequencies) {
  return "D.DAT\n" + count + "\nS.DAT\n" + frequencies + "\nN\nN\n";
}

std::string record(double time, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f %.6G\r\n", time, value);
  return text;
}

// Random values at random times over 100 days, in time order.
std::string randomSeries(int count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> day(0.0, 100.0);
  std::normal_distribution<double> noise(10.0, 1.0);
  std::vector<double> times(static_cast<std::size_t>(count));
  for (double& time : times) time = day(generator);
  std::sort(times.begin(), times.end());
  std::string data;
  for (double time : times) data += record(time, noise(generator));
  return data;
}

// A span of 10 days with one time of 10^9 days among them: the angle of that
// observation reaches 2^31 radians from f = 0.3418 on, a TLOSS of the cosine.
std::string lostAngleSeries(int count) {
  std::string data = record(0, 5);
  for (int j = 1; j < count - 1; ++j) data += j == count / 2 ? record(1e9, 4) : record(j * 9.0 / count, 5 + j % 3);
  return data + record(10, 6);
}

// Values of +-2.6e19 on evenly spaced times: the power overflows a float near
// the frequency of the alternation, high in the grid.
std::string overflowingSeries(int count) {
  std::string data;
  for (int j = 0; j < count; ++j) data += record(j, j % 2 == 0 ? 2.6e19 : -2.6e19);
  return data;
}

std::vector<SweepCase> sweepCases() {
  const std::string small = randomSeries(300, 11);
  const std::string blankName = "\n300\nS.DAT\n200\nB.DAT\nN\nN\n";
  const std::string emptyFirstTime = ", 5\r\n" + randomSeries(299, 14);
  // Block sizes: 409 frequencies for N = 20, 204 for N = 40, 16 for N = 600.
  return {
      {"RandomSmall", small, answersFor("300", "200")},
      {"RandomLastBlockPartial", randomSeries(700, 12), answersFor("700", "301")},
      {"RandomOverTwoChunksOfKeptObservations", randomSeries(70000, 13), answersFor("70000", "40")},
      {"OneFrequency", small, answersFor("300", "1")},
      {"TwoFrequencies", small, answersFor("300", "2")},
      {"ThreeFrequencies", small, answersFor("300", "3")},
      {"LostAngleInTheSecondPass", lostAngleSeries(20), answersFor("20", "3"), "", 1, 1},
      {"LostAngleInTheMiddleOfTheFirstBlock", lostAngleSeries(20), answersFor("20", "100"), "", 1, 27},
      {"LostAngleInTheMiddleOfALaterBlock", lostAngleSeries(20), answersFor("20", "4000"), "", 1, 1075},
      {"LostAngleInBlocksOfSixteen", lostAngleSeries(600), answersFor("600", "3000"), "", 1, 25},
      {"OverflowInALaterBlock", overflowingSeries(40), answersFor("40", "1000"), "", 132, 952},
      {"BadValueInTheFirstPass", small, blankName, small.substr(0, small.find("\r\n", 4000) + 2) + "1.5x 3\r\n" + small, 1, 0},
      {"LostAngleBeforeABadValueInTheFirstPass", small, blankName, record(0, 5) + record(1e12, 4) + "1.5x 3\r\n" + small, 1, 0},
      {"FewerObservationsInTheFirstPass", small, blankName, small.substr(0, 5000), 1, 0},
      // The first record's time is empty: the first pass takes it from what
      // the read variable held before (0 at the start of the run, the last
      // analysis's last time after one), the later passes from the last record.
      {"EmptyTimeInTheFirstRecord", emptyFirstTime, answersFor("300", "200")},
      {"EmptyTimeFirstPassCarriesTheLastAnalysis", emptyFirstTime,
       "D.DAT\n150\nS2.DAT\n100\nN\nS\nD.DAT\n300\nS.DAT\n200\nN\nN\n"},
      {"NegativeObservationCount", "2 1\r\n3 2\r\n", answersFor("-3", "100"), "", 0, 100},
      // No pass at all; the peak search then meets the empty new spectrum file.
      {"MostNegativeFrequencyCount", small, answersFor("300", "16#80000000"), "", 1, 0},
  };
}

cpu_set_t usableCoreSet() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) CPU_SET(0, &cores);
  return cores;
}

int usableCores() {
  cpu_set_t cores = usableCoreSet();
  return CPU_COUNT(&cores);
}

std::string firstUsableCore() {
  cpu_set_t cores = usableCoreSet();
  int core = 0;
  while (!CPU_ISSET(core, &cores)) ++core;
  return std::to_string(core);
}

// Everything a run leaves that the user can see.
struct Outcome {
  e2e::RunResult run;
  std::vector<std::string> files;
  std::string spectrum, secondSpectrum;
};

// The setting is DFTPERIOD_THREADS's value, "" for none, "one core": none,
// and the process bound to one core, where the main thread computes blocks,
// or "one pass": DFTPERIOD_ONE_PASS=1, the reference (with 8 threads, which
// it overrides).
const std::string ONE_CORE = "one core";
const std::string ONE_PASS = "one pass";

Outcome runCase(const SweepCase& c, const std::string& threadSetting, long addressSpaceLimit = -1) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", c.data);
  e2e::Command command = e2e::programIn(dir.path());
  command.memoryLimit = addressSpaceLimit;
  if (!c.sweepData.empty()) {
    dir.writeFile("B.DAT", c.sweepData);
    command.args = {"D.DAT"};
  }
  if (threadSetting == ONE_CORE) {
    command.args.insert(command.args.begin(), {"-c", firstUsableCore(), command.program});
    command.program = "taskset";
  } else if (threadSetting == ONE_PASS) {
    command.env.push_back("DFTPERIOD_ONE_PASS=1");
    command.env.push_back("DFTPERIOD_THREADS=8");
  } else if (!threadSetting.empty()) {
    command.env.push_back("DFTPERIOD_THREADS=" + threadSetting);
  }
  Outcome outcome{e2e::runPiped(command, c.answers), dir.fileNames(), "", ""};
  if (dir.exists("S.DAT")) outcome.spectrum = dir.readFile("S.DAT");
  if (dir.exists("S2.DAT")) outcome.secondSpectrum = dir.readFile("S2.DAT");
  return outcome;
}

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

class SweepThreads : public testing::TestWithParam<SweepCase> {};

TEST_P(SweepThreads, EveryThreadCountEndsAsOnePassPerFrequencyDoes) {
  const SweepCase& c = GetParam();
  const Outcome reference = runCase(c, ONE_PASS);
  ASSERT_FALSE(reference.run.timedOut);
  // The data set ends the sweep where its name says.
  EXPECT_EQ(reference.run.exitStatus, c.status) << reference.run.err;
  if (c.records >= 0) {
    EXPECT_EQ(static_cast<int>(reference.spectrum.size()), c.records * 66);
  }
  const std::vector<std::string> settings = {"1", "2", "3", "8", std::to_string(usableCores()), "", ONE_CORE};
  for (const std::string& setting : settings) {
    SCOPED_TRACE("DFTPERIOD_THREADS=" + (setting.empty() ? std::string("(unset)") : setting));
    const Outcome outcome = runCase(c, setting);
    EXPECT_EQ(outcome.run.exitStatus, reference.run.exitStatus) << outcome.run.ending();
    EXPECT_BYTES_EQ(reference.run.out, outcome.run.out);
    EXPECT_BYTES_EQ(reference.run.err, outcome.run.err);
    EXPECT_EQ(outcome.files, reference.files);
    EXPECT_BYTES_EQ(reference.spectrum, outcome.spectrum);
    EXPECT_BYTES_EQ(reference.secondSpectrum, outcome.secondSpectrum);
  }
}

// A data file that is a device (the terminal, by its path) can give other
// observations on every pass, so the sweep keeps to one pass per frequency
// there whatever the threads: every pass reads its own lines. Here each pass
// gets another middle value, so records from kept observations would differ,
// and the dialogue's last answers would be taken as data.
TEST(SweepOfADevice, ReadsEveryPassFromTheDevice) {
  std::string typed = "/dev/tty\n3\nS.DAT\n5\n";
  typed += "0 5\n0 5\n1 6\n3 4\n";  // the scan: the first record, then the three observations
  for (int pass = 0; pass < 5; ++pass) typed += "0 5\n1 " + std::to_string(6 + pass) + "\n3 4\n";
  typed += "N\nN\n";
  std::vector<std::string> spectra, outputs;
  for (const char* setting : {"DFTPERIOD_ONE_PASS=1", "DFTPERIOD_THREADS=1", "DFTPERIOD_THREADS=4"}) {
    SCOPED_TRACE(setting);
    e2e::ScratchDir dir;
    e2e::Command command = e2e::programIn(dir.path());
    command.env.push_back(setting);
    const e2e::RunResult run = e2e::runInPty(command, {e2e::sendNow(typed)}, e2e::Terminal{true, false, false});
    EXPECT_TRUE(e2e::exitedWith(run, 0));
    spectra.push_back(dir.exists("S.DAT") ? dir.readFile("S.DAT") : "(missing)");
    outputs.push_back(run.out);
  }
  // Each pass read its own observations: the five records all differ.
  ASSERT_EQ(spectra[0].size(), 5u * 66);
  for (int k = 1; k < 5; ++k) EXPECT_NE(spectra[0].substr(k * 66 + 32, 16), spectra[0].substr((k - 1) * 66 + 32, 16)) << k;
  for (std::size_t k = 1; k < spectra.size(); ++k) {
    EXPECT_BYTES_EQ(spectra[0], spectra[k]);
    EXPECT_BYTES_EQ(outputs[0], outputs[k]);
  }
}

// The sanitizers' runtimes map terabytes of shadow memory: no limit on the
// address space can hold them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// The sweep under a limit on the memory the process may map, as `ulimit -v`
// sets it: too little for the threads it asks for, their stacks or their
// blocks. Whatever runs short, the run never aborts: it gives up threads and
// then blocks and ends as a run without the limit does, or it ends with the
// memory report; either way its records are whole and are the other run's
// own as far as they go. (Before the workers had a barrier and their room,
// the limits of 40 and 48 MB ended these runs in std::terminate.)
TEST(SweepMemory, AShortageGivesUpThreadsOrEndsWithWholeRecords) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  const SweepCase c{"Shortage", randomSeries(20000, 15), answersFor("20000", "3000")};
  // All cores and no limit: the threaded runs above end as one thread does.
  const Outcome reference = runCase(c, "");
  ASSERT_EQ(reference.run.exitStatus, 0) << reference.run.ending();
  struct Limit { long megabytes; const char* threads; };
  // 1024 workers would need about 350 MB for the window's slots alone: the
  // shortage is met when the pipeline is made, every time, and the main
  // thread computes the blocks itself.
  const Limit limits[] = {{40, "15"}, {48, "15"}, {40, "8"}, {48, "8"}, {24, "4"}, {12, "15"}, {200, "1024"}};
  for (const Limit& limit : limits) {
    SCOPED_TRACE(std::to_string(limit.megabytes) + " MB, DFTPERIOD_THREADS=" + limit.threads);
    const Outcome outcome = runCase(c, limit.threads, limit.megabytes * 1000 * 1024);
    // Too little to load the program at all on this machine: nothing to see.
    if (outcome.run.exitStatus == 127 && outcome.run.err.find("loading shared libraries") != std::string::npos) continue;
    ASSERT_FALSE(outcome.run.timedOut);
    EXPECT_EQ(outcome.run.signal, 0) << outcome.run.ending() << "\n" << outcome.run.err;
    EXPECT_EQ(outcome.spectrum.size() % 66, 0u);
    EXPECT_BYTES_EQ(reference.spectrum.substr(0, outcome.spectrum.size()), outcome.spectrum);
    if (outcome.run.exitStatus == 0) {
      EXPECT_BYTES_EQ(reference.spectrum, outcome.spectrum);
      EXPECT_BYTES_EQ(reference.run.out, outcome.run.out);
    } else {
      EXPECT_EQ(outcome.run.exitStatus, 1);
      EXPECT_BYTES_EQ("\r\nrun-time error F6700: MEMORY\r\n- not enough memory\r\n", outcome.run.err);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DataSets, SweepThreads, testing::ValuesIn(sweepCases()),
                         [](const testing::TestParamInfo<SweepCase>& tested) { return std::string(tested.param.name); });

}  // namespace
