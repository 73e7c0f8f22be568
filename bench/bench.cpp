// make bench: the whole program end to end on generated data sets, on 1, 2,
// 4, ... and all the cores it may use; each spectrum compared record by record
// with the one-thread run's; the one-thread figure against the floor of its
// own arithmetic (the same sweep over samples held in memory); peers in
// Python (astropy's LombScargle, a blocked numpy DFT) when Debian's packages
// are installed; and peak memory for a small and a large N.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/decided_sums.h"
#include "analysis/fault_policy.h"
#include "analysis/frequency_record.h"
#include "analysis/periodogram.h"
#include "analysis/series_scan.h"
#include "analysis/sweep_blocks.h"
#include "recordio/field_formatter.h"

namespace {

using Clock = std::chrono::steady_clock;

struct DataSet {
  int observations;
  int frequencies;
  std::string file;
  double pairs() const { return static_cast<double>(observations) * frequencies; }
};

// A sinusoid of period 7.3 days plus noise, on random times over 100 days.
std::vector<dft::Sample> makeSeries(int count) {
  std::mt19937 generator(20261222u + static_cast<unsigned>(count));
  std::uniform_real_distribution<double> day(0.0, 100.0);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::vector<double> times(static_cast<std::size_t>(count));
  for (double& t : times) t = day(generator);
  std::sort(times.begin(), times.end());
  std::vector<dft::Sample> series;
  for (double t : times) series.push_back({static_cast<float>(t), static_cast<float>(10 + std::sin(2 * M_PI * t / 7.3) + noise(generator))});
  return series;
}

// Writes the series as text and returns it as the program reads it back.
std::vector<dft::Sample> writeSeries(const std::string& name, const std::vector<dft::Sample>& series) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  std::vector<dft::Sample> read;
  for (const dft::Sample& s : series) {
    char text[64];
    std::snprintf(text, sizeof text, "%11.5f %9.5f\r\n", s.time, s.value);
    std::fputs(text, out);
    char* end = nullptr;
    float time = std::strtof(text, &end);
    read.push_back({time, std::strtof(end, nullptr)});
  }
  std::fclose(out);
  return read;
}

std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void bindToOneCore() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return;
  int core = 0;
  while (!CPU_ISSET(core, &cores)) ++core;
  CPU_ZERO(&cores);
  CPU_SET(core, &cores);
  ::sched_setaffinity(0, sizeof cores, &cores);
}

// The high-water mark of resident memory of the running process, once it runs
// `program` (before its exec it is still the bench's copy): 0 when unknown.
long programPeakKilobytes(pid_t pid, const std::string& program) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string name = std::filesystem::path(program).filename().string().substr(0, 15);
  std::string line;
  bool isProgram = false;
  while (std::getline(status, line)) {
    if (line.rfind("Name:", 0) == 0) isProgram = line.find(name) != std::string::npos;
    if (line.rfind("VmHWM:", 0) == 0 && isProgram) return std::atol(line.c_str() + 6);
  }
  return 0;
}

struct ProcessRun {
  double seconds;
  long peakKilobytes;
};

// Runs `argv` in `directory` with standard input `input` and standard output
// to /dev/null, `unset` removed from its environment and `set` added; with
// `oneCore`, bound to the first core this process may use.
ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& directory, const std::string& input,
                      const std::vector<std::string>& set, const std::vector<std::string>& unset = {},
                      bool oneCore = false) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) std::exit(2);
  auto start = Clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[0], STDIN_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (::chdir(directory.c_str()) != 0) ::_exit(2);
    for (const std::string& name : unset) ::unsetenv(name.c_str());
    if (oneCore) bindToOneCore();
    for (const std::string& entry : set) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  if (!input.empty() && ::write(pipeFds[1], input.data(), input.size()) < 0) std::exit(2);
  ::close(pipeFds[1]);
  // The peak is read from the program's own memory while it runs: the
  // kernel's count for the child would include the bench's own pages, which
  // the child holds between fork and exec.
  int status = 0;
  long peak = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    peak = std::max(peak, programPeakKilobytes(child, argv[0]));
    ::usleep(500);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return {seconds, peak};
}

// The thread setting ONE_CORE: no DFTPERIOD_THREADS, the process bound to
// one core, where the main thread computes the frequency blocks itself;
// CHOSEN_ONE: DFTPERIOD_THREADS=1, which does the same unbound. The setting 1
// is the reference: one pass over the file per frequency (DFTPERIOD_ONE_PASS=1).
constexpr int ONE_CORE = 0;
constexpr int CHOSEN_ONE = -1;

// The real program through the piped dialogue: no folding, no second file.
ProcessRun runProgram(const std::string& program, const std::string& directory, const DataSet& set, int threads) {
  std::string answers = set.file + "\n" + std::to_string(set.observations) + "\nSPECTRUM.DAT\n" +
                        std::to_string(set.frequencies) + "\nN\nN\n";
  if (threads == ONE_CORE) return runProcess({program}, directory, answers, {}, {"DFTPERIOD_THREADS"}, true);
  if (threads == CHOSEN_ONE) return runProcess({program}, directory, answers, {"DFTPERIOD_THREADS=1"});
  if (threads == 1) return runProcess({program}, directory, answers, {"DFTPERIOD_THREADS=1", "DFTPERIOD_ONE_PASS=1"});
  return runProcess({program}, directory, answers, {"DFTPERIOD_THREADS=" + std::to_string(threads)});
}

// The fastest of `runs` runs: the least disturbed by other work on the machine.
ProcessRun bestOf(int runs, const std::function<ProcessRun()>& run) {
  ProcessRun best = run();
  for (int r = 1; r < runs; ++r) {
    ProcessRun next = run();
    if (next.seconds < best.seconds) best = next;
  }
  return best;
}

std::vector<std::string> recordsOf(const std::string& text) {
  std::vector<std::string> records;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    records.push_back(text.substr(start, end - start));
  return records;
}

// "identical" or how many records differ from the reference.
std::string comparison(const std::vector<std::string>& reference, const std::vector<std::string>& records) {
  if (records.size() != reference.size()) return std::to_string(records.size()) + " records, not " + std::to_string(reference.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < records.size(); ++i) differing += records[i] != reference[i];
  return differing == 0 ? "identical" : std::to_string(differing) + " records differ";
}

// The same arithmetic in memory as the blocked sweep does it: blocks of
// consecutive frequencies, each fed by one walk over the samples, on one thread.
double inMemoryBlocks(const std::vector<dft::Sample>& series, const dft::SeriesSummary& summary, int frequencies,
                      std::vector<std::string>& records) {
  dft::KeptObservations kept;
  for (const dft::Sample& s : series) kept.keep(s);
  const dft::BlockSweep sweep{kept, static_cast<std::int32_t>(series.size()), summary.meanValue,
                              dft::trialGrid(summary, frequencies)};
  const int blockSize = dft::blockSizeFor(sweep.observationCount);
  std::vector<dft::SpectrumLine> lines;
  dft::BlockResult block;
  const std::atomic<bool> stop{false};
  auto start = Clock::now();
  for (int first = 0; first < frequencies; first += blockSize) {
    dft::computeBlock(sweep, first, std::min(blockSize, frequencies - first), block, stop);
    lines.insert(lines.end(), block.lines.begin(), block.lines.begin() + block.computed);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  records.clear();
  for (const dft::SpectrumLine& l : lines) records.push_back(dft::freeRecord({l.frequency, l.period, l.power, l.window}).front());
  return seconds;
}

struct GlibcTrig {
  static long double sin(long double x) { return sinl(x); }
  static long double cos(long double x) { return cosl(x); }
};

// The sweep's arithmetic over samples in memory, one frequency after another,
// on one thread: no file, no parsing. The records of the first `swept`
// frequencies of the grid are returned as text.
template <typename Trig = dft::ProgramTrig>
double inMemorySweep(const std::vector<dft::Sample>& series, const dft::SeriesSummary& summary, int frequencies, int swept,
                     std::vector<std::string>& records) {
  const dft::TrialGrid grid = dft::trialGrid(summary, frequencies);
  const auto count = static_cast<std::int32_t>(series.size());
  std::vector<dft::SpectrumLine> lines(static_cast<std::size_t>(swept));
  auto start = Clock::now();
  for (int i = 0; i < swept; ++i) {
    dft::FourierSums sums;
    const float f = dft::trialFrequency(grid, i);
    for (const dft::Sample& s : series) dft::accumulateObservation<Trig>(sums, f, s.time, s.value, summary.meanValue);
    lines[static_cast<std::size_t>(i)] = dft::spectrumLine(f, sums, count);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  records.clear();
  for (const dft::SpectrumLine& l : lines) records.push_back(dft::freeRecord({l.frequency, l.period, l.power, l.window}).front());
  return seconds;
}

int usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  return ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

std::vector<int> threadCounts(int all) {
  std::vector<int> counts = {ONE_CORE, CHOSEN_ONE};
  for (int t = 1; t < all; t *= 2) counts.push_back(t);
  counts.push_back(all);
  return counts;
}

const char* PYTHON = "/usr/bin/python3";

bool peersAvailable() {
  return std::system("/usr/bin/python3 -c 'import numpy, astropy.timeseries' >/dev/null 2>&1") == 0;
}

struct SetFigures {
  DataSet set;
  double oneThreadNs = 0, allThreadsNs = 0, floorNs = 0;
  dft::SeriesSummary summary;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dftbench PATH-TO-dftperiod [RUNS [PATH-TO-PREVIOUS-dftperiod NAME]]\n");
    return 2;
  }
  const std::string program = std::filesystem::absolute(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // The previous release, built from git by tools/build-release: timed on
  // the same data sets in the same run, one core and all cores.
  const std::string previous = argc > 4 ? std::filesystem::absolute(argv[3]).string() : "";
  const std::string previousName = argc > 4 ? argv[4] : "";
  std::vector<std::string> previousRows;
  const std::string peers = std::string(DFT_BENCH_SOURCE_DIR) + "/peers.py";
  char pattern[] = "/tmp/dftbench-XXXXXX";
  const std::string directory = ::mkdtemp(pattern);
  std::filesystem::current_path(directory);
  const int all = usableCores();
  double load[3] = {0, 0, 0};
  ::getloadavg(load, 3);
  std::printf("%d usable cores; load average %.1f %.1f %.1f at the start; best of %d runs\n\n", all, load[0], load[1],
              load[2], runs);

  // Names of at most 12 characters: the dialogue cuts a name there.
  const std::vector<DataSet> sets = {{2000, 2000, "S2KX2K.DAT"},
                                     {20000, 2000, "S20KX2K.DAT"},
                                     {2000, 20000, "S2KX20K.DAT"},
                                     {100000, 1000, "S100KX1K.DAT"}};
  std::vector<SetFigures> figures;
  std::vector<std::string> glibcComparisons;
  std::printf("%-15s %7s %9s %9s %9s  %s\n", "N x NF", "threads", "run s", "ns/pair", "speed-up", "spectrum against 1 thread");
  for (const DataSet& set : sets) {
    const std::vector<dft::Sample> series = writeSeries(set.file, makeSeries(set.observations));
    SetFigures f{set, 0, 0, 0, {}};
    std::vector<std::string> reference, oneCoreRecords, chosenOneRecords;
    double oneThreadSeconds = 0, oneCoreNs = 0, chosenOneNs = 0;
    for (int threads : threadCounts(all)) {
      ProcessRun run = bestOf(runs, [&] { return runProgram(program, directory, set, threads); });
      std::vector<std::string> records = recordsOf(fileText("SPECTRUM.DAT"));
      std::string same = threads == 1 ? std::to_string(records.size()) + " records (the reference)" : comparison(reference, records);
      if (threads == 1) reference = records, oneThreadSeconds = run.seconds;
      const double ns = run.seconds / set.pairs() * 1e9;
      if (threads == ONE_CORE || threads == CHOSEN_ONE) {
        (threads == ONE_CORE ? oneCoreNs : chosenOneNs) = ns;
        (threads == ONE_CORE ? oneCoreRecords : chosenOneRecords) = records;
        continue;  // shown after the one-pass run they are compared with
      }
      std::printf("%6d x %-6d %7d %9.3f %9.2f %8.1fx  %s\n", set.observations, set.frequencies, threads, run.seconds, ns,
                  oneThreadSeconds / run.seconds, same.c_str());
      if (threads == 1) {
        f.oneThreadNs = ns;
        std::printf("%6d x %-6d %7s %9.3f %9.2f %8.1fx  %s\n", set.observations, set.frequencies, "1 core",
                    oneCoreNs * set.pairs() / 1e9, oneCoreNs, f.oneThreadNs / oneCoreNs, comparison(reference, oneCoreRecords).c_str());
        std::printf("%6d x %-6d %7s %9.3f %9.2f %8.1fx  %s; against 1 core %.2f\n", set.observations, set.frequencies,
                    "=1", chosenOneNs * set.pairs() / 1e9, chosenOneNs, f.oneThreadNs / chosenOneNs,
                    comparison(reference, chosenOneRecords).c_str(), chosenOneNs / oneCoreNs);
      }
      if (threads == all) f.allThreadsNs = ns;
    }
    dft::RunMemory memory;
    f.summary = dft::scanSeries(memory, set.file, set.observations);
    std::vector<std::string> floorRecords;
    f.floorNs = inMemorySweep(series, f.summary, set.frequencies, set.frequencies, floorRecords) / set.pairs() * 1e9;
    // glibc's sine and cosine in place of the program's, on the first
    // frequencies only (they are slow): the records they change.
    const int glibcFrequencies = std::min(set.frequencies, 4'000'000 / set.observations);
    std::vector<std::string> glibcRecords, head(reference.begin(), reference.begin() + glibcFrequencies);
    inMemorySweep<GlibcTrig>(series, f.summary, set.frequencies, glibcFrequencies, glibcRecords);
    glibcComparisons.push_back(std::to_string(set.observations) + " x " + std::to_string(set.frequencies) + ", first " +
                               std::to_string(glibcFrequencies) + " frequencies: " + comparison(head, glibcRecords));
    std::printf("%15s %7s %9s %9.2f %9s  floor, one frequency at a time in memory: records %s; 1 thread / it %.2f\n", "",
                "", "", f.floorNs, "", comparison(reference, floorRecords).c_str(), f.oneThreadNs / f.floorNs);
    std::vector<std::string> blockRecords;
    const double blockFloorNs = inMemoryBlocks(series, f.summary, set.frequencies, blockRecords) / set.pairs() * 1e9;
    std::printf("%15s %7s %9s %9.2f %9s  floor, blocks of frequencies in memory: records %s; 1 core / it %.2f\n", "", "", "",
                blockFloorNs, "", comparison(reference, blockRecords).c_str(), oneCoreNs / blockFloorNs);
    // The pairs whose sine and cosine the double evaluation did not decide.
    const dft::TrigRoads roads = dft::sweepRoads(series, f.summary.meanValue, dft::trialGrid(f.summary, set.frequencies),
                                                 set.frequencies, dft::blockSizeFor(set.observations));
    std::printf("%15s %7s %9s %9s %9s  double sine and cosine: %llu of %llu pairs fell back whole, %llu sine steps (share %.2g)\n",
                "", "", "", "", "", static_cast<unsigned long long>(roads.exactPairs), static_cast<unsigned long long>(roads.pairs),
                static_cast<unsigned long long>(roads.exactSineSteps),
                static_cast<double>(roads.exactPairs + roads.exactSineSteps) / static_cast<double>(roads.pairs));
    if (!previous.empty()) {
      const double thisSeconds[2] = {oneCoreNs * set.pairs() / 1e9, f.allThreadsNs * set.pairs() / 1e9};
      const int settings[2] = {ONE_CORE, all};
      for (int s = 0; s < 2; ++s) {
        const ProcessRun run = bestOf(runs, [&] { return runProgram(previous, directory, set, settings[s]); });
        const std::string records = comparison(reference, recordsOf(fileText("SPECTRUM.DAT")));
        char row[200];
        std::snprintf(row, sizeof row, "%6d x %-6d %7s %11.3f %9.3f %8.2fx  %s", set.observations, set.frequencies,
                      s == 0 ? "1 core" : std::to_string(all).c_str(), run.seconds, thisSeconds[s], run.seconds / thisSeconds[s],
                      records.c_str());
        previousRows.push_back(row);
      }
    }
    figures.push_back(f);
  }

  if (!previous.empty()) {
    std::printf("\nagainst the previous release (%s), the same data sets in this run, best of %d runs:\n", previousName.c_str(), runs);
    std::printf("%-15s %7s %11s %9s %9s  %s\n", "N x NF", "threads", "previous s", "run s", "speed-up", "its records against this one's");
    for (const std::string& row : previousRows) std::printf("%s\n", row.c_str());
  }

  std::printf("\nspectrum records with glibc's sine and cosine in place of the program's, against the program's:\n");
  for (const std::string& line : glibcComparisons) std::printf("  %s\n", line.c_str());

  if (!peersAvailable()) {
    std::printf("\npeers skipped: Debian's python3-numpy and python3-astropy are not installed\n");
  } else {
    std::printf("\npeers, whole process, ns per pair (OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset for them):\n");
    std::printf("%-15s %10s %10s %10s %10s   %s\n", "N x NF", "program", "cython", "fast", "numpy",
                "cython/program fast/program numpy/program");
    for (const SetFigures& f : figures) {
      const dft::TrialGrid grid = dft::trialGrid(f.summary, f.set.frequencies);
      double ns[3];
      const char* methods[3] = {"cython", "fast", "numpy"};
      for (int m = 0; m < 3; ++m) {
        char lowest[32], step[32];
        std::snprintf(lowest, sizeof lowest, "%.9g", grid.lowest);
        std::snprintf(step, sizeof step, "%.9g", grid.step);
        ProcessRun run = bestOf(1, [&] {
          return runProcess({PYTHON, peers, methods[m], f.set.file, std::to_string(f.set.observations),
                             std::to_string(f.set.frequencies), lowest, step, "PEER.OUT"},
                            directory, "", {}, {"OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"});
        });
        ns[m] = run.seconds / f.set.pairs() * 1e9;
      }
      std::printf("%6d x %-6d %10.2f %10.2f %10.2f %10.2f   %9.1fx %10.1fx %10.1fx\n", f.set.observations, f.set.frequencies,
                  f.allThreadsNs, ns[0], ns[1], ns[2], ns[0] / f.allThreadsNs, ns[1] / f.allThreadsNs, ns[2] / f.allThreadsNs);
    }
  }

  // Few observations and many frequencies: the main thread's share (the
  // records' bytes to the file, the peak search's read-back) sets the time.
  {
    const DataSet set{50, 1000000, "S50X1M.DAT"};
    writeSeries(set.file, makeSeries(set.observations));
    ProcessRun onePass = runProgram(program, directory, set, 1);
    const std::vector<std::string> reference = recordsOf(fileText("SPECTRUM.DAT"));
    ProcessRun allCores = bestOf(runs, [&] { return runProgram(program, directory, set, all); });
    std::printf("\nfew observations, many frequencies: N = %d, NF = %d: %.3f s on all %d threads (target: under 0.6 s), "
                "%.3f s in one pass per frequency; records %s\n",
                set.observations, set.frequencies, allCores.seconds, all, onePass.seconds,
                comparison(reference, recordsOf(fileText("SPECTRUM.DAT"))).c_str());
  }

  // Memory: the kept observations cost 8 bytes each, the rest is fixed.
  std::printf("\npeak resident memory, NF = 200, all %d threads:\n", all);
  long peak[2] = {0, 0};
  const int observations[2] = {2000, 200000};
  for (int k = 0; k < 2; ++k) {
    DataSet set{observations[k], 200, "M" + std::to_string(observations[k]) + ".DAT"};
    writeSeries(set.file, makeSeries(set.observations));
    peak[k] = runProgram(program, directory, set, all).peakKilobytes;
    std::printf("  N = %6d: %ld kB\n", set.observations, peak[k]);
  }
  std::printf("  growth: %.1f bytes per observation (bound: 16)\n",
              static_cast<double>(peak[1] - peak[0]) * 1024 / (observations[1] - observations[0]));

  std::printf("\nrun s: the fastest run of the whole process; ns/pair: per (observation, frequency) pair;\n"
              "speed-up: against one pass over the file per frequency (threads 1: DFTPERIOD_ONE_PASS=1);\n"
              "1 core: no DFTPERIOD_THREADS, bound to one core: blocks of frequencies on the main thread;\n"
              "=1: DFTPERIOD_THREADS=1, the same blocks on the main thread, unbound;\n"
              "floor: the same arithmetic over samples in memory on one thread, one frequency after another\n"
              "or in the sweep's blocks of frequencies.\n");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}
