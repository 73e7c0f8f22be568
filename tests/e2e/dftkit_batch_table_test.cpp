// dftkit batch's table as a file to trust: locked against a second batch,
// a failure to reach standard output said, its options recorded and held to
// by a resume, failed series run again on asking, ids with line ends and
// tables turned to CR LF resumed, and a memory shortage the run's, never a
// series' failed row.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::exitedWith;
using e2e::RunResult;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// A guard against a hang, not a measure.
constexpr std::chrono::milliseconds LIMIT = std::chrono::minutes(5);
const std::string OUT_OF_MEMORY = "dftkit: out of memory: the process may not use as much as this input needs\n";

// `count` observations over 60 days of one sinusoid of `frequency` c/d in
// a little noise, from a seed of its own.
std::string series(unsigned seed, int count, double frequency = 0.7) {
  std::string text;
  unsigned state = seed;
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65536.0;
  };
  for (int j = 0; j < count; ++j) {
    const double t = 60.0 * j / count + 0.1 * uniform();
    char record[64];
    std::snprintf(record, sizeof record, "%.6f %.6f\n", t, 10 + std::sin(2 * M_PI * frequency * t) + 0.05 * (uniform() - 0.5));
    text += record;
  }
  return text;
}

std::string withCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return converted;
}

class DftkitBatchTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < SERIES; ++k) dir_.writeFile(name(k), series(100 + static_cast<unsigned>(k), 300, 0.3 + 0.1 * k));
  }
  static constexpr int SERIES = 6;
  static std::string name(int k) { return "s" + std::to_string(k) + ".dat"; }
  static std::vector<std::string> allSeries() {
    std::vector<std::string> names;
    for (int k = 0; k < SERIES; ++k) names.push_back(name(k));
    return names;
  }

  e2e::Command command(std::vector<std::string> arguments, std::vector<std::string> env = {}) const {
    arguments.insert(arguments.begin(), "batch");
    env.emplace_back("LC_ALL=C");
    return e2e::Command{DFTKIT_PROGRAM, arguments, dir_.path(), env, LIMIT};
  }
  RunResult batch(std::vector<std::string> arguments, std::vector<std::string> env = {}) const {
    return e2e::runPiped(command(std::move(arguments), std::move(env)));
  }
  // The batch in the background, for a test that acts while it runs.
  pid_t spawnBatch(std::vector<std::string> arguments) const {
    const std::string program = DFTKIT_PROGRAM;
    arguments.insert(arguments.begin(), {program, "batch"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const fs::path previous = fs::current_path();
    fs::current_path(dir_.path());
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    fs::current_path(previous);
    return error == 0 ? pid : -1;
  }

  e2e::ScratchDir dir_;
};

// A batch held on a FIFO it waits to read, so it is provably still writing
// its table; a second batch on that table, new or resumed, is refused and
// leaves it as it is; the first then ends as its signal says.
TEST_F(DftkitBatchTable, ASecondBatchOnATableBeingWrittenIsRefused) {
  ASSERT_EQ(::mkfifo(dir_.pathOf("held.dat").c_str(), 0600), 0);
  const pid_t first = spawnBatch({"s0.dat", "s1.dat", "held.dat", "--out", "t.csv", "--jobs", "1"});
  ASSERT_GT(first, 0);
  const auto twoWritten = [&] { return dir_.exists("t.csv") && dir_.readFile("t.csv").find("s1.dat,summary") != std::string::npos; };
  const auto limit = std::chrono::steady_clock::now() + LIMIT;
  while (!twoWritten() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string before = dir_.readFile("t.csv");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"new", {"s2.dat", "--out", "t.csv"}},
      {"resumed", {"s2.dat", "--out", "t.csv", "--resume"}},
      {"to the same file by another name", {"s2.dat", "--out", "./t.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult second = batch(c.arguments);
    EXPECT_TRUE(exitedWith(second, 1));
    EXPECT_EQ(second.err, "dftkit: another batch is writing the table " + c.arguments[2] + "; this one leaves it to that one\n");
    EXPECT_BYTES_EQ(before, dir_.readFile("t.csv"));
  }
  ::kill(first, SIGTERM);
  // Killed outright should it outlast the limit: a guard against a hang.
  int status = 0;
  while (::waitpid(first, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(first, SIGKILL);
      ::waitpid(first, &status, 0);
      FAIL() << "the first batch outlasted its limit";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_BYTES_EQ(before, dir_.readFile("t.csv"));
  // Once the first has ended the table is free again.
  fs::remove(dir_.pathOf("held.dat"));
  EXPECT_TRUE(exitedWith(batch({"s2.dat", "--out", "t.csv"}), 0));
}

// The table, or sweep's result, meant for a standard output that is closed
// or full: status 1 and the reason, as prewhiten, amplitude and peaks say it.
TEST_F(DftkitBatchTable, AClosedOrFullStandardOutputIsAFailureWithItsReason) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool closed;  // else /dev/full
    std::string said;
  };
  const std::vector<std::string> sweep{"sweep", "s0.dat", "--observations", "300", "--frequencies", "200", "-o", "S.DAT"};
  const Case cases[] = {
      {"batch, closed", {"batch", "s0.dat", "s1.dat"}, true, "dftkit: standard output is closed: the table has nowhere to go\n"},
      {"batch to '-', closed", {"batch", "s0.dat", "--out", "-"}, true,
       "dftkit: standard output is closed: the table has nowhere to go\n"},
      {"batch, full", {"batch", "s0.dat", "s1.dat"}, false, "dftkit: cannot write standard output: No space left on device\n"},
      {"sweep, closed", sweep, true, "dftkit: standard output is closed: the result has nowhere to go\n"},
      {"sweep, full", sweep, false, "dftkit: cannot write the result to standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string joined;
    for (const std::string& argument : c.arguments) joined += " '" + argument + "'";
    const RunResult run =
        c.closed ? e2e::runPiped(e2e::Command{"/bin/sh", {"-c", "exec \"$0\"" + joined + " >&-", DFTKIT_PROGRAM}, dir_.path(), {"LC_ALL=C"}, LIMIT})
                 : e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, c.arguments, dir_.path(), {"LC_ALL=C"}, LIMIT}, e2e::Stdin::devNull(),
                                 "/dev/full");
    EXPECT_TRUE(exitedWith(run, 1));
    EXPECT_EQ(run.err, c.said);
    // Refused before any work: a closed output leaves no spectrum either.
    if (c.closed) {
      EXPECT_FALSE(dir_.exists("S.DAT"));
    }
  }
}

// The table's first line records the options that shape its rows; a resume
// with others is refused with status 2, naming each difference, and the
// table is left as it was.
TEST_F(DftkitBatchTable, AResumeWithOtherOptionsIsRefusedNamingThem) {
  std::vector<std::string> made = allSeries();
  for (const char* option : {"--out", "t.csv", "--snr", "8", "--count", "2"}) made.emplace_back(option);
  ASSERT_TRUE(exitedWith(batch(made), 0));
  const std::string table = dir_.readFile("t.csv");
  EXPECT_EQ(table.rfind("# dftkit batch options: {", 0), 0u) << table.substr(0, 200);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string difference;
  };
  const Case cases[] = {
      {"snr", {"--snr", "4", "--count", "2"}, "--snr 8 (this batch: 4)"},
      {"two", {"--snr", "8", "--count", "3", "--fmax", "5"}, "--count 2 (this batch: 3), --fmax (none) (this batch: 5)"},
      {"count left out", {"--snr", "8"}, "--count 2 (this batch: (none))"},
      {"mode", {"--mode", "sweep", "--frequencies", "100"},
       "--allow-unresolved no (this batch: (not recorded)), --box 2 (this batch: (not recorded))"},
      {"columns", {"--snr", "8", "--count", "2", "--time", "1", "--no-weights"}, "--no-weights no (this batch: yes), --time (none) (this batch: 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = allSeries();
    for (const char* option : {"--out", "t.csv", "--resume"}) arguments.emplace_back(option);
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult run = batch(arguments);
    EXPECT_TRUE(exitedWith(run, 2));
    EXPECT_NE(run.err.find("dftkit: t.csv was made with other options: " + c.difference), std::string::npos) << run.err;
    EXPECT_BYTES_EQ(table, dir_.readFile("t.csv"));
  }
  // The same options go on: the table is whole, so nothing changes.
  made.emplace_back("--resume");
  EXPECT_TRUE(exitedWith(batch(made), 0));
  EXPECT_BYTES_EQ(table, dir_.readFile("t.csv"));
  // A table that records no options cannot be checked, so it is not continued.
  dir_.writeFile("old.csv", table.substr(table.find('\n') + 1));
  made[made.size() - 6] = "old.csv";
  const RunResult unrecorded = batch(made);
  EXPECT_TRUE(exitedWith(unrecorded, 2));
  EXPECT_NE(unrecorded.err.find("old.csv holds no record of the options it was made with"), std::string::npos) << unrecorded.err;
}

// A series that failed stays failed on a plain resume; with --retry-failed it
// runs again, its old row goes, and the table holds the rows a batch made
// with the file there gives, the retried series' after the others.
TEST_F(DftkitBatchTable, RetryFailedRunsTheFailedSeriesAgain) {
  std::vector<std::string> arguments = {"s0.dat", "late.dat", "s1.dat", "--out", "t.csv"};
  const RunResult first = batch(arguments);
  ASSERT_TRUE(exitedWith(first, 1));
  EXPECT_NE(dir_.readFile("t.csv").find("late.dat,summary,,,failed"), std::string::npos);
  dir_.writeFile("late.dat", series(7, 300, 0.9));
  arguments.emplace_back("--resume");
  const std::string failedTable = dir_.readFile("t.csv");
  EXPECT_TRUE(exitedWith(batch(arguments), 1));
  EXPECT_BYTES_EQ(failedTable, dir_.readFile("t.csv"));

  arguments.emplace_back("--retry-failed");
  const RunResult retried = batch(arguments);
  EXPECT_TRUE(exitedWith(retried, 0));
  ASSERT_TRUE(exitedWith(batch({"s0.dat", "s1.dat", "late.dat", "--out", "fresh.csv"}), 0));
  EXPECT_BYTES_EQ(dir_.readFile("fresh.csv"), dir_.readFile("t.csv"));
  EXPECT_EQ(dir_.readFile("t.csv").find("failed"), std::string::npos);
  EXPECT_EQ(dir_.fileNames(), (std::vector<std::string>{"fresh.csv", "late.dat", "s0.dat", "s1.dat", "s2.dat", "s3.dat",
                                                        "s4.dat", "s5.dat", "t.csv"}));
  // Without --resume it has no table to take the failures from.
  EXPECT_TRUE(exitedWith(batch({"s0.dat", "--out", "u.csv", "--retry-failed"}), 2));
}

// A table cut part-way through its last series, as a stopped batch leaves
// it, resumes to the whole table: with ids holding a line end (a quoted CSV
// field over two lines), and with its lines turned to CR LF, whose new lines
// end so too, under the one header.
TEST_F(DftkitBatchTable, IdsWithLineEndsAndCrLfTablesResumeToTheWholeTable) {
  dir_.writeFile("two\nlines.dat", series(11, 300, 0.45));
  dir_.writeFile("quote\"d.dat", series(12, 300, 0.55));
  struct Case {
    const char* name;
    std::string out;
    bool crlf;
  };
  const Case cases[] = {
      {"csv", "t.csv", false},
      {"csv, CR LF", "t.csv", true},
      {"json lines", "t.jsonl", false},
      {"json lines, CR LF", "t.jsonl", true},
  };
  const std::vector<std::string> names = {"s0.dat", "two\nlines.dat", "quote\"d.dat", "s1.dat", "two\nlines.dat"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = names;
    arguments.insert(arguments.end(), {"--out", c.out, "--count", "2"});
    ASSERT_TRUE(exitedWith(batch(arguments), 0));
    const std::string whole = c.crlf ? withCrLf(dir_.readFile(c.out)) : dir_.readFile(c.out);
    // Cut inside the last series.
    const std::size_t lastSeries = whole.rfind(c.out == "t.csv" ? "lines.dat\",f1" : "lines.dat\", \"row\": \"summary\"");
    ASSERT_NE(lastSeries, std::string::npos);
    dir_.writeFile(c.out, whole.substr(0, lastSeries + 20));
    arguments.emplace_back("--resume");
    EXPECT_TRUE(exitedWith(batch(arguments), 0));
    EXPECT_BYTES_EQ(whole, dir_.readFile(c.out));
    // A resume of the whole table adds nothing.
    EXPECT_TRUE(exitedWith(batch(arguments), 0));
    EXPECT_BYTES_EQ(whole, dir_.readFile(c.out));
    fs::remove(dir_.pathOf(c.out));
  }
}

// Memory for one series at a time only (the test's stand-in for a tight
// limit): the batch goes from 8 series at once to 4, 2 and 1, and its table
// is that of one job, no series failed; with memory for none, it ends with
// the out-of-memory report and status 1, its table holding no row at all.
TEST_F(DftkitBatchTable, AShortageRunsTheSeriesAgainWithFewerJobsNeverAsAFailedRow) {
  std::vector<std::string> arguments = allSeries();
  arguments.insert(arguments.end(), {"missing.dat", "--count", "2", "--out", "one.csv", "--jobs", "1"});
  ASSERT_TRUE(exitedWith(batch(arguments), 1));
  arguments.end()[-3] = "short.csv";
  arguments.end()[-1] = "8";
  const RunResult halved = batch(arguments, {"DFTKIT_SHORTAGE_ABOVE_JOBS=1"});
  EXPECT_TRUE(exitedWith(halved, 1));
  EXPECT_EQ(halved.err,
            "dftkit: short of memory with 7 series at once; going on with 3\n"
            "dftkit: short of memory with 3 series at once; going on with 1\n"
            "dftkit: 1 of 7 series failed; their rows say why\n");
  EXPECT_BYTES_EQ(dir_.readFile("one.csv"), dir_.readFile("short.csv"));

  const RunResult none = batch(arguments, {"DFTKIT_SHORTAGE_ABOVE_JOBS=0"});
  EXPECT_TRUE(exitedWith(none, 1));
  EXPECT_TRUE(none.err.ends_with("going on with 1\n" + OUT_OF_MEMORY)) << none.err;
  const std::string table = dir_.readFile("short.csv");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << table;  // the options and the header
  // The table is whole, so a resume with memory to spare completes it.
  arguments.emplace_back("--resume");
  EXPECT_TRUE(exitedWith(batch(arguments), 1));
  EXPECT_BYTES_EQ(dir_.readFile("one.csv"), dir_.readFile("short.csv"));
}

// Under real limits on the address space, from too tight for any work to
// enough for all: however the series' work meets the limit, no row says a
// series failed for want of memory; the batch ends with its whole table and
// status 0, or with the out-of-memory report and status 1, the rows before
// the shortage whole, so that a resume completes them.
TEST_F(DftkitBatchTable, UnderAnAddressSpaceLimitNoSeriesFailsForWantOfMemory) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  std::vector<std::string> arguments;
  for (int k = 0; k < 8; ++k) {
    const std::string big = "big" + std::to_string(k) + ".dat";
    dir_.writeFile(big, series(300 + static_cast<unsigned>(k), 20000, 0.37));
    arguments.push_back(big);
  }
  arguments.insert(arguments.end(), {"--fmax", "20", "--count", "2", "--out", "free.csv", "--jobs", "1"});
  ASSERT_TRUE(exitedWith(batch(arguments), 0));
  const std::string whole = dir_.readFile("free.csv");
  arguments.end()[-3] = "t.csv";
  arguments.end()[-1] = "64";
  int completed = 0;
  for (long megabytes : {40, 60, 80, 120, 200, 300}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    fs::remove(dir_.pathOf("t.csv"));
    e2e::Command limited = command(arguments);
    limited.memoryLimit = megabytes << 20;
    const RunResult run = e2e::runPiped(limited);
    EXPECT_EQ(run.signal, 0) << run.ending();
    if (!dir_.exists("t.csv")) {
      EXPECT_TRUE(exitedWith(run, 1));
      continue;
    }
    const std::string table = dir_.readFile("t.csv");
    EXPECT_EQ(table.find("failed"), std::string::npos) << table.substr(0, 2000);
    if (run.exitStatus == 0) {
      ++completed;
      EXPECT_BYTES_EQ(whole, table);
    } else {
      EXPECT_TRUE(exitedWith(run, 1));
      EXPECT_TRUE(run.err.ends_with(OUT_OF_MEMORY) || run.err.find("cannot") != std::string::npos) << run.err;
      EXPECT_EQ(whole.compare(0, table.size(), table), 0) << "not the whole table's beginning";
    }
  }
  EXPECT_GT(completed, 0) << "no limit left room for the batch";
}

}  // namespace
