// dftkit batch run as a program on generated series with known frequencies
// and a few broken files: the frequencies recovered, the broken ones in their
// rows, and the same table whatever the jobs, the shards or a resume after
// an interruption.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

// Runs the built program's batch command in a scratch directory and checks the tables it writes
// against series whose frequencies are known beforehand. Seeded series are made first and their
// true frequencies kept; the fixture writes them to disk with a few inputs that must fail, and
// each test then runs the program and splits its output into lines and fields. Agreement is mostly
// tested between two runs: batch against a single-series command, one job count or sharding
// against another, a resumed run against an uninterrupted one. Exit status 1 stands for a batch
// that finished with failed series, 2 for a refused command line.
extern char** environ;

namespace {

using e2e::exitedWith;
using e2e::RunResult;

// A guard against a hang, not a measure: a batch here takes seconds, and
// under AddressSanitizer on a loaded machine of two cores over half a minute.
constexpr std::chrono::milliseconds BATCH_LIMIT = std::chrono::minutes(10);

// A series of `count` observations over 100 days with 1 to 3 sinusoids of
// known frequencies below 2 c/d, at least 0.15 c/d apart, and white noise.
struct Generated {
  std::string text;
  // In the order drawn, which is also the order of falling amplitude: 1, 0.75 and 0.5.
  std::vector<double> frequencies;
};

// The same seed gives the same series within one standard library, so a test can generate a series
// again instead of reading it back. Frequencies are drawn first, then times, then noise; changing
// the order of the draws changes every series.
Generated generatedSeries(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> noise(0, 0.1);
  Generated series;
  // Seed 0 gives one sinusoid, 1 two, 2 three, and seed 3 one again.
  const int terms = 1 + static_cast<int>(seed % 3);
  // Draws again until the candidate is clear of those already accepted. Two accepted frequencies
  // block at most 0.6 of the 1.3 c/d range, so a third is soon found; many more terms or a wider
  // gap could leave no room and loop forever.
  while (static_cast<int>(series.frequencies.size()) < terms) {
    const double f = 0.1 + 1.3 * uniform(random);
    bool apart = true;
    for (double g : series.frequencies) apart = apart && std::fabs(f - g) > 0.15;
    if (apart) series.frequencies.push_back(f);
  }
  std::vector<double> times(static_cast<std::size_t>(count));
  for (double& t : times) t = 100 * uniform(random);
  // Observations go out in time order, and the noise is drawn in that order too.
  std::sort(times.begin(), times.end());
  for (double t : times) {
    double y = 12;
    for (std::size_t k = 0; k < series.frequencies.size(); ++k) {
      // The k-th term has amplitude 1 - 0.25 k and starts 0.1 k of a cycle later in phase. The
      // weakest, 0.5, is still five times the noise's standard deviation of 0.1, so each term
      // should be recoverable.
      y += (1.0 - 0.25 * static_cast<double>(k)) * std::sin(2 * M_PI * (series.frequencies[k] * t + 0.1 * k));
    }
    char record[64];
    std::snprintf(record, sizeof record, "%.10g %.10g\n", t, y + noise(random));
    series.text += record;
  }
  return series;
}

// A final newline adds no empty entry, so the size is the number of rows. Empty text gives an
// empty vector, on which front() and back() must not be called.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The lines of a CSV table after its first, which records the batch's options.
std::vector<std::string> tableLines(const std::string& text) {
  std::vector<std::string> all = lines(text);
  if (all.empty()) {
    ADD_FAILURE() << "an empty table";
    return all;
  }
  EXPECT_EQ(all.front().rfind("# dftkit batch options: {\"", 0), 0u) << all.front();
  all.erase(all.begin());
  return all;
}

// A quote switches the quoted state and is itself dropped, so a comma inside quotes stays in its
// field: "NGC 188, star 5",summary gives NGC 188, star 5 and summary. Empty fields are kept, which
// lets a row's size be compared with the header's.
std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

class DftkitBatch : public ::testing::Test {
 protected:
  // The first test's counts of 204 and 4 follow from this number. Above 207, k = 207 would ask for
  // a fifth broken name, which brokenNames() does not have.
  static constexpr int SERIES = 200;

  // Runs anew before each test, so no test sees another's tables.
  void SetUp() override {
    std::string list;
    for (int k = 0; k < SERIES; ++k) {
      const std::string name = "s" + std::to_string(k) + ".dat";
      Generated series = generatedSeries(static_cast<unsigned>(k), 400);
      dir_.writeFile(name, series.text);
      truth_[name] = series.frequencies;
      list += name + "\n";
      // k = 7, 57, 107 and 157 pick names 0 to 3, which spreads the failures through the list
      // instead of gathering them at its end.
      if (k % 50 == 7) list += brokenNames()[static_cast<std::size_t>(k / 50)] + "\n";
    }
    // Only the third record is malformed. Of the four broken names, missing.dat is deliberately
    // never created, and folder.dat exists but is a directory.
    dir_.writeFile("bad.dat", "1 2\n2 3\n3 1.5x\n4 4\n5 1\n");
    dir_.writeFile("short.dat", "1 2\n2 3\n3 1\n");
    std::filesystem::create_directory(dir_.pathOf("folder.dat"));
    dir_.writeFile("list.txt", list);
  }

  static std::vector<std::string> brokenNames() { return {"bad.dat", "short.dat", "missing.dat", "folder.dat"}; }

  // The program's working directory is the scratch directory, so the bare names in arguments and
  // lists resolve there.
  RunResult batch(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "batch");
    return e2e::runPiped(e2e::Command{DFTKIT_PROGRAM, arguments, dir_.path(), {"LC_ALL=C"}, BATCH_LIMIT});
  }

  e2e::ScratchDir dir_;
  // Holds only the generated series; the broken names have no entry.
  std::map<std::string, std::vector<double>> truth_;
};

TEST_F(DftkitBatch, RecoversTheFrequenciesAndReportsTheBrokenFilesInTheirRows) {
  const RunResult run = batch({"--list", "list.txt", "--out", "table.csv"});
  EXPECT_TRUE(exitedWith(run, 1));
  EXPECT_NE(run.err.find("4 of 204 series failed"), std::string::npos) << run.err;
  const std::vector<std::string> table = tableLines(dir_.readFile("table.csv"));
  const std::vector<std::string> header = csvFields(table.front());
  auto column = [&](const std::string& name) { return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin()); };
  std::map<std::string, std::vector<double>> found;
  std::map<std::string, std::string> failures;
  std::vector<std::string> order;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const std::vector<std::string> fields = csvFields(table[i]);
    ASSERT_EQ(fields.size(), header.size()) << table[i];
    const std::string& id = fields[column("id")];
    if (fields[column("row")] != "summary") {
      found[id].push_back(std::stod(fields[column("frequency")]));
    } else {
      order.push_back(id);
      if (fields[column("status")] != "ok") failures[id] = fields[column("message")];
    }
  }
  EXPECT_EQ(order.size(), 204u);
  EXPECT_EQ(failures.size(), 4u);
  EXPECT_NE(failures["bad.dat"].find("invalid real"), std::string::npos) << failures["bad.dat"];
  EXPECT_NE(failures["short.dat"].find("3 observations"), std::string::npos) << failures["short.dat"];
  EXPECT_NE(failures["missing.dat"].find("No such file"), std::string::npos) << failures["missing.dat"];
  EXPECT_NE(failures["folder.dat"].find("directory"), std::string::npos) << failures["folder.dat"];
  int recovered = 0, expected = 0;
  for (const auto& [name, frequencies] : truth_) {
    for (double f : frequencies) {
      ++expected;
      for (double g : found[name]) {
        if (std::fabs(f - g) < 0.002) {
          ++recovered;
          break;
        }
      }
    }
  }
  EXPECT_EQ(recovered, expected);
}

TEST_F(DftkitBatch, AFrequencyRowHoldsPrewhitensCsvFieldsByteForByte) {
  const RunResult alone = e2e::runPiped(
      e2e::Command{DFTKIT_PROGRAM, {"prewhiten", "s3.dat", "--format", "csv"}, dir_.path(), {"LC_ALL=C"}, BATCH_LIMIT});
  ASSERT_TRUE(exitedWith(alone, 0)) << alone.err;
  ASSERT_TRUE(exitedWith(batch({"s3.dat", "--out", "one.csv"}), 0));
  const std::vector<std::string> own = lines(alone.out);
  const std::vector<std::string> table = tableLines(dir_.readFile("one.csv"));
  ASSERT_GE(own.size(), 2u);
  ASSERT_EQ(table.size(), own.size() + 1);  // and the summary row
  const std::vector<std::string> ownHeader = csvFields(own.front());
  const std::vector<std::string> header = csvFields(table.front());
  const auto first = std::find(header.begin(), header.end(), "frequency");
  ASSERT_NE(first, header.end());
  for (std::size_t k = 1; k < own.size(); ++k) {
    const std::vector<std::string> expected = csvFields(own[k]);
    const std::vector<std::string> got = csvFields(table[k]);
    for (auto name = first; name != header.end(); ++name) {
      const auto at = std::find(ownHeader.begin(), ownHeader.end(), *name);
      ASSERT_NE(at, ownHeader.end()) << *name;
      // A value none was computed for (sigma_f_mc without --mc) is an empty field in both.
      EXPECT_EQ(got[static_cast<std::size_t>(name - header.begin())], expected[static_cast<std::size_t>(at - ownHeader.begin())])
          << *name << " of f" << k;
    }
  }
}

TEST_F(DftkitBatch, TheTableIsTheSameForAnyJobsAndForShardsJoined) {
  ASSERT_TRUE(exitedWith(batch({"--list", "list.txt", "--out", "one.csv", "--jobs", "1"}), 1));
  ASSERT_TRUE(exitedWith(batch({"--list", "list.txt", "--out", "all.csv"}), 1));
  EXPECT_BYTES_EQ(dir_.readFile("one.csv"), dir_.readFile("all.csv"));
  ASSERT_TRUE(exitedWith(batch({"--list", "list.txt", "--out", "a.csv", "--shard", "0/2", "--jobs", "3"}), 1));
  ASSERT_TRUE(exitedWith(batch({"--list", "list.txt", "--out", "b.csv", "--shard", "1/2"}), 1));
  std::vector<std::string> whole = tableLines(dir_.readFile("one.csv"));
  std::vector<std::string> joined = tableLines(dir_.readFile("a.csv"));
  const std::vector<std::string> second = tableLines(dir_.readFile("b.csv"));
  EXPECT_EQ(joined.front(), second.front());
  joined.insert(joined.end(), second.begin() + 1, second.end());
  std::multiset<std::string> wholeRows(whole.begin(), whole.end()), joinedRows(joined.begin(), joined.end());
  EXPECT_EQ(wholeRows, joinedRows);
}

// Waits for `pid` to end, killing it should it outlast `limit` (a guard
// against a batch that ignores its signal, not a measure). Its wait status.
int endOf(pid_t pid, std::chrono::steady_clock::time_point limit) {
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the batch outlasted its limit";
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

pid_t spawned(const std::string& dir, std::vector<std::string> arguments) {
  const std::string program = DFTKIT_PROGRAM;
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  pid_t pid = 0;
  const int spawnError = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  std::filesystem::current_path(previous);
  return spawnError == 0 ? pid : -1;
}

std::size_t summaryRows(const std::string& text) {
  std::size_t count = 0;
  for (const std::string& line : lines(text)) count += line.find("\"row\": \"summary\"") != std::string::npos;
  return count;
}

TEST_F(DftkitBatch, AnInterruptedBatchLeavesWholeSeriesAndResumesToTheSameTable) {
  // The series after the first HELD is a FIFO the test never opens: the
  // batch waits on it for ever, so it is provably still at work when the
  // signal comes, however fast the machine is. The FIFO is then replaced by
  // the series it stands for, and the resumed table must be the reference.
  constexpr int SERIES_COUNT = 40, HELD = 25;
  std::string list;
  for (int k = 0; k < SERIES_COUNT; ++k) {
    const std::string name = "big" + std::to_string(k) + ".dat";
    dir_.writeFile(name, generatedSeries(static_cast<unsigned>(1000 + k), 3000).text);
    list += name + "\n";
  }
  dir_.writeFile("big.txt", list);
  ASSERT_TRUE(exitedWith(batch({"--list", "big.txt", "--out", "reference.jsonl", "--jobs", "4"}), 0));
  const std::string held = "big" + std::to_string(HELD) + ".dat";
  const std::string heldSeries = dir_.readFile(held);
  std::filesystem::remove(dir_.pathOf(held));
  ASSERT_EQ(::mkfifo(dir_.pathOf(held).c_str(), 0600), 0);

  // One job: with more, a worker that took a later series might read the
  // FIFO first and hold the reading from one before it, so the count of
  // series written before the wait would not be known.
  {
    const pid_t pid = spawned(dir_.path(), {"batch", "--list", "big.txt", "--out", "stopped.jsonl", "--jobs", "1"});
    ASSERT_GT(pid, 0);
    // Every series before the FIFO is written; the limit only guards against a hang.
    const std::string stoppedPath = dir_.pathOf("stopped.jsonl");
    const auto limit = std::chrono::steady_clock::now() + BATCH_LIMIT;
    while (!(std::filesystem::exists(stoppedPath) && summaryRows(dir_.readFile("stopped.jsonl")) == HELD) &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGINT);
    const int status = endOf(pid, limit);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;

    // Whole series only, none of them the one the signal met: the reference's beginning, up to the FIFO.
    const std::string stopped = dir_.readFile("stopped.jsonl");
    const std::string reference = dir_.readFile("reference.jsonl");
    EXPECT_EQ(summaryRows(stopped), static_cast<std::size_t>(HELD));
    EXPECT_EQ(reference.compare(0, stopped.size(), stopped), 0);
    const std::string heldFirst = "{\"id\": \"" + held + "\"";
    EXPECT_EQ(reference.compare(stopped.size(), heldFirst.size(), heldFirst), 0);
  }
  std::filesystem::remove(dir_.pathOf(held));
  dir_.writeFile(held, heldSeries);
  ASSERT_TRUE(exitedWith(batch({"--list", "big.txt", "--out", "stopped.jsonl", "--resume"}), 0));
  EXPECT_BYTES_EQ(dir_.readFile("reference.jsonl"), dir_.readFile("stopped.jsonl"));
  // A resume of a finished batch adds nothing.
  ASSERT_TRUE(exitedWith(batch({"--list", "big.txt", "--out", "stopped.jsonl", "--resume"}), 0));
  EXPECT_BYTES_EQ(dir_.readFile("reference.jsonl"), dir_.readFile("stopped.jsonl"));
}

TEST_F(DftkitBatch, ATerminalShowsTheProgressWithTheTimeLeftAndItIsErasedAtTheEnd) {
  // The line's clock moves half a second at each look, so it shows, and
  // shows the time left, whatever the machine's speed.
  e2e::Command command{DFTKIT_PROGRAM, {"batch", "--list", "list.txt", "--out", "t.csv", "--jobs", "2"}, dir_.path(),
                       {"LC_ALL=C", "DFTKIT_PROGRESS_CLOCK_STEP=0.5"}, BATCH_LIMIT};
  const RunResult run = e2e::runInPty(command, {}, e2e::Terminal{true, true, true});
  ASSERT_TRUE(exitedWith(run, 1));
  // The line shows how many series are done and how many failed and, from two seconds on, the time left...
  EXPECT_NE(run.out.find("\r\n  "), std::string::npos) << e2e::visible(run.out.substr(0, 400));
  EXPECT_NE(run.out.find("/204 series, 4 failed, "), std::string::npos) << e2e::visible(run.out);
  EXPECT_NE(run.out.find(" left"), std::string::npos) << e2e::visible(run.out);
  // ... and it is erased before the report of the failed series: CR, erase
  // line, cursor up, back to column 1.
  const std::string end = "\r\x1b[K\x1b[A\x1b[1Gdftkit: 4 of 204 series failed; their rows say why\n";
  ASSERT_GE(run.out.size(), end.size());
  EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << e2e::visible(run.out);
}

TEST_F(DftkitBatch, OneTableOfManySeriesGivesTheRowsOfTheSeparateFiles) {
  // Star names as catalogues write them: with a blank, and quoted with a comma.
  const std::string written[] = {"HD 12345", "V1234 Her", "\"NGC 188, star 5\""};
  const std::string ids[] = {"HD 12345", "V1234 Her", "NGC 188, star 5"};
  std::string table = "# three series in one table\nstar,bjd,mag\n";
  std::string list;
  for (int k = 0; k < 3; ++k) {
    for (const std::string& line : lines(generatedSeries(static_cast<unsigned>(k), 400).text)) {
      std::istringstream fields(line);
      std::string t, y;
      fields >> t >> y;
      table += written[k] + "," + t + "," + y + "\n";
    }
    list += "s" + std::to_string(k) + ".dat\n";
  }
  dir_.writeFile("many.csv", table);
  dir_.writeFile("three.txt", list);
  ASSERT_TRUE(exitedWith(batch({"many.csv", "--id-column", "star", "--out", "grouped.csv"}), 0));
  ASSERT_TRUE(exitedWith(batch({"--list", "three.txt", "--out", "files.csv"}), 0));
  auto withoutIds = [](std::vector<std::string> rows) {
    for (std::string& row : rows) row = row.substr(row.find(',', row.front() == '"' ? row.find('"', 1) : 0));
    return rows;
  };
  const std::vector<std::string> grouped = tableLines(dir_.readFile("grouped.csv"));
  EXPECT_EQ(withoutIds(grouped), withoutIds(tableLines(dir_.readFile("files.csv"))));
  std::vector<std::string> summaryIds;
  for (const std::string& row : grouped) {
    if (csvFields(row)[1] == "summary") summaryIds.push_back(csvFields(row)[0]);
  }
  EXPECT_EQ(summaryIds, std::vector<std::string>(std::begin(ids), std::end(ids)));
}

// BJD times: as 32-bit floats they are held to an eighth of a day, and a
// 0.7-day period is lost; the epoch subtracted first keeps it. Without the
// epoch the row says why; dftkit sweep says it on standard error alone.
TEST_F(DftkitBatch, SweepModeAppliesTheEpochBeforeTheTimesBecomeFloats) {
  std::string text;
  for (int j = 0; j < 400; ++j) {
    const double t = 0.25 * j + 0.01 * (j % 7);
    char record[64];
    std::snprintf(record, sizeof record, "%.6f %.6f\n", 2459000 + t, 12 + std::sin(2 * M_PI * t / 0.7));
    text += record;
  }
  dir_.writeFile("bjd.dat", text);
  ASSERT_TRUE(exitedWith(batch({"bjd.dat", "--mode", "sweep", "--frequencies", "20000", "--epoch", "2459000", "--out",
                                "epoch.csv"}),
                         0));
  // Line 0 records the options, line 1 is the header.
  const std::vector<std::string> counted = csvFields(lines(dir_.readFile("epoch.csv"))[2]);
  EXPECT_NEAR(std::stod(counted[8]), 0.7, 1e-3) << lines(dir_.readFile("epoch.csv"))[2];
  EXPECT_EQ(counted[5], "");
  ASSERT_TRUE(exitedWith(batch({"bjd.dat", "--mode", "sweep", "--frequencies", "20000", "--out", "own.csv"}), 0));
  const std::vector<std::string> own = csvFields(lines(dir_.readFile("own.csv"))[2]);
  EXPECT_EQ(own[5].rfind("float-times: ", 0), 0u) << own[5];
  const RunResult sweep = e2e::runPiped(e2e::Command{
      DFTKIT_PROGRAM, {"sweep", "bjd.dat", "--observations", "400", "--frequencies", "2000", "-o", "S.DAT"},
      dir_.path(), {"LC_ALL=C"}, BATCH_LIMIT});
  ASSERT_TRUE(exitedWith(sweep, 0)) << sweep.err;
  EXPECT_NE(sweep.err.find("dftkit: warning (float-times): times as large as "), std::string::npos) << sweep.err;
}

TEST_F(DftkitBatch, SweepModeGivesTheDialoguesPeriodAndError) {
  ASSERT_TRUE(exitedWith(batch({"s1.dat", "s2.dat", "short.dat", "--mode", "sweep", "--frequencies", "1500",
                                "--observations", "all", "--out", "sweep.csv"}),
                         1));
  const std::vector<std::string> table = tableLines(dir_.readFile("sweep.csv"));
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "id,row,n,span,status,message,frequencies,step,period,error");
  for (int k = 1; k <= 2; ++k) {
    const std::vector<std::string> fields = csvFields(table[static_cast<std::size_t>(k)]);
    const RunResult sweep = e2e::runPiped(e2e::Command{
        DFTKIT_PROGRAM, {"sweep", fields[0], "--observations", "400", "--frequencies", "1500", "-o", "S.DAT", "--format", "csv"},
        dir_.path(), {"LC_ALL=C"}});
    ASSERT_TRUE(exitedWith(sweep, 0));
    const std::vector<std::string> shown = csvFields(lines(sweep.out)[1]);
    EXPECT_EQ(fields[4], "ok");
    EXPECT_NEAR(std::stod(fields[8]), std::stod(shown[5]), 5e-4) << table[static_cast<std::size_t>(k)];
    EXPECT_NEAR(std::stod(fields[9]), std::stod(shown[6]), 5e-4) << table[static_cast<std::size_t>(k)];
  }
  EXPECT_NE(table[3].find("short.dat,summary,,,failed"), std::string::npos) << table[3];
}

// The cases are no input, a shard index equal to the count (indices start at 0, so 1/2 is the
// last), --resume without --out, sweep mode without its frequencies and observations, and zero
// jobs.
TEST_F(DftkitBatch, RefusesACommandLineItCannotRun) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"s1.dat", "--shard", "2/2"}, {"s1.dat", "--resume"}, {"s1.dat", "--mode", "sweep"}, {"s1.dat", "--jobs", "0"}}) {
    const RunResult run = batch(arguments);
    EXPECT_TRUE(exitedWith(run, 2));
    EXPECT_NE(run.err.find("dftkit batch --help"), std::string::npos) << run.err;
  }
}

}  // namespace
