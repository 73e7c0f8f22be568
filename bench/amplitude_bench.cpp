// `dftkit amplitude` on long data files, whole process including the
// reading: wall time and peak memory (the child's rusage from wait4) per
// observation, beside a baseline build of dftkit when one is given, the two
// interleaved and each the best of its runs. N = 10^6 and 10^7 observations
// over 100 days to 50 c/d, and the first 10^6 of the 10^7 (--observations).
//
//   build/bench/amplitude_bench build/dftkit [BASELINE_DFTKIT LABEL]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

// Generates noisy data files in a temporary directory, runs one or two programs on each as child
// processes, and prints the fastest time and lowest peak memory with the cost per observation. One
// run on a 1000-line file first gives the base memory, which timeCase subtracts for both programs.
// Each large file is then written, timed and deleted before the next size.
constexpr int RUNS = 3;
constexpr double SPAN_DAYS = 100;

// The dialogue's data file of `records` noisy observations of one sinusoid,
// "2459000.1234567 0.12345" a line.
void writeDataFile(const fs::path& path, std::size_t records) {
  // The record count is the seed, so a given size draws the same random sequence on every run.
  std::mt19937_64 random(records);
  std::normal_distribution<double> noise(0, 1);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  char line[64];
  for (std::size_t j = 0; j < records; ++j) {
    // Each observation falls in the first half of its own equal slot, so times increase without
    // sorting and stay below SPAN_DAYS. With 1000 records a slot is 0.1 day, and j = 3 lands from
    // 0.3 up to 0.35.
    const double time = SPAN_DAYS * (static_cast<double>(j) + 0.5 * std::generate_canonical<double, 53>(random)) /
                        static_cast<double>(records);
    const int length = std::snprintf(line, sizeof line, "%.7f %.5f\n", 2459000 + time,
                                     0.3 * std::sin(2 * 3.141592653589793 * 7.3 * time) + noise(random));
    std::fwrite(line, 1, static_cast<std::size_t>(length), file);
  }
  std::fclose(file);
}

struct Run {
  double seconds = 0;
  double peakMegabytes = 0;
  int status = -1;
};

// One run of `program`: its wall time and peak resident memory.
Run runOnce(const std::string& program, const std::vector<std::string>& arguments) {
  const ChildRun child = runChild(program, arguments);
  return {child.seconds, static_cast<double>(child.peakKilobytes) / 1024, child.status};
}

struct Program {
  std::string path, label;
  // The huge starting figures lose to the first real run, and status 0 stands until a run fails.
  Run best{1e300, 1e300, 0};
  void keepBest(const Run& run) {
    // Time and memory are minimised separately, so the two figures may come from different runs.
    best.seconds = std::min(best.seconds, run.seconds);
    best.peakMegabytes = std::min(best.peakMegabytes, run.peakMegabytes);
    // A later success does not clear a failure, so one bad run marks the whole case.
    if (run.status != 0) best.status = run.status;
  }
};

double loadAverage() {
  // Stays 0 when the file cannot be opened.
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// One case, every program run RUNS times in turn.
void timeCase(std::vector<Program> programs, const std::string& what, std::size_t observations,
              const std::vector<std::string>& arguments, double baseMegabytes) {
  // The list is this call's own copy, so every case starts with fresh best figures.
  for (int k = 0; k < RUNS; ++k) {
    for (Program& program : programs) program.keepBest(runOnce(program.path, arguments));
  }
  for (const Program& program : programs) {
    const Run& best = program.best;
    const double perObservation = best.peakMegabytes * 1024 * 1024 / static_cast<double>(observations);
    // A 240 MB peak over a 10 MB base at 10^7 observations gives 230 * 1048576 / 10^7, about 24.1
    // bytes.
    const double beyondBase = (best.peakMegabytes - baseMegabytes) * 1024 * 1024 / static_cast<double>(observations);
    std::printf("  %-26s %-12s %6.2f s %8.1f MB peak  %6.1f bytes/observation (%5.1f beyond the %.0f MB of a tiny run)%s\n",
                what.c_str(), program.label.c_str(), best.seconds, best.peakMegabytes, perObservation, beyondBase,
                baseMegabytes, best.status == 0 ? "" : "  (FAILED)");
  }
  // The baseline is divided by this build: 3 s against 1.5 s prints 2.00x, and a figure below 1
  // means this build is worse.
  if (programs.size() == 2) {
    std::printf("  %-26s %-12s %6.2fx faster, %.2fx less memory\n", "", "ratio",
                programs[1].best.seconds / programs[0].best.seconds,
                programs[1].best.peakMegabytes / programs[0].best.peakMegabytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: amplitude_bench DFTKIT [BASELINE_DFTKIT LABEL]\n");
    return 2;
  }
  std::vector<Program> programs{{fs::absolute(argv[1]).string(), "this build"}};
  if (argc == 4) programs.push_back({fs::absolute(argv[2]).string(), argv[3]});
  // The process id keeps simultaneous benchmarks out of each other's files.
  const fs::path directory = fs::temp_directory_path() / ("amplitude-bench-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  std::printf("dftkit amplitude, whole process to 50 c/d over %.0f d, best of %d (load %.2f, %u cores):\n", SPAN_DAYS,
              RUNS, loadAverage(), static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));
  const fs::path tiny = directory / "tiny.dat";
  writeDataFile(tiny, 1000);
  Run base = runOnce(programs[0].path, {"amplitude", tiny.string(), "--fmax", "50", "-o", "/dev/null"});
  for (const std::size_t observations : {std::size_t{1'000'000}, std::size_t{10'000'000}}) {
    const fs::path data = directory / ("N" + std::to_string(observations) + ".dat");
    writeDataFile(data, observations);
    // Whole decimal megabytes, rounded down, unlike the peaks, which count 1024 * 1024 bytes.
    const std::string megabytes = std::to_string(fs::file_size(data) / 1'000'000);
    timeCase(programs, "N = " + std::to_string(observations) + " (" + megabytes + " MB)", observations,
             {"amplitude", data.string(), "--fmax", "50", "-o", "/dev/null"}, base.peakMegabytes);
    // Reuses the large file before it is removed, but divides by the 10^6 observations requested.
    if (observations == 10'000'000) {
      timeCase(programs, "--observations 1000000", 1'000'000,
               {"amplitude", data.string(), "--fmax", "50", "--observations", "1000000", "-o", "/dev/null"},
               base.peakMegabytes);
    }
    fs::remove(data);
  }
  std::printf("  target: at most 24 bytes/observation beyond a fixed few MB at N = 10^7\n");
  fs::remove_all(directory);
  return 0;
}
