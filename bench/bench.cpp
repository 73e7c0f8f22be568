// make bench: the whole program end to end on generated data sets, against
// the floor of its own arithmetic (the same sweep over samples held in
// memory), with the program's sine and cosine and with glibc's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/fourier_sums.h"
#include "analysis/periodogram.h"
#include "analysis/series_scan.h"
#include "recordio/text_unit.h"

namespace {

using Clock = std::chrono::steady_clock;

struct GlibcTrig {
  static long double sin(long double x) { return sinl(x); }
  static long double cos(long double x) { return cosl(x); }
};

struct DataSet {
  int observations;
  int frequencies;
  std::string file;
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

void writeSeries(const std::string& name, const std::vector<dft::Sample>& series) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  for (const dft::Sample& s : series) std::fprintf(out, "%11.5f %9.5f\r\n", s.time, s.value);
  std::fclose(out);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double secondsOf(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ProgramRun {
  double seconds;
  long peakKilobytes;
};

// The real program through the piped dialogue: no folding, no second file.
ProgramRun runProgram(const std::string& program, const std::string& directory, const DataSet& set) {
  std::string answers = set.file + "\n" + std::to_string(set.observations) + "\nSPECTRUM.DAT\n" +
                        std::to_string(set.frequencies) + "\nN\nN\n";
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
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  if (::write(pipeFds[1], answers.data(), answers.size()) < 0) std::exit(2);
  ::close(pipeFds[1]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the program failed on %s (status %d)\n", set.file.c_str(), status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

// The sweep's arithmetic over samples in memory: no file, no parsing. The
// records are kept so that the two sine and cosine implementations can be
// compared record by record.
template <typename Trig>
double inMemorySweep(const std::vector<dft::Sample>& series, int frequencies, int swept,
                     const dft::SeriesSummary& summary, std::vector<dft::SpectrumLine>& lines) {
  const float step = static_cast<float>((static_cast<long double>(summary.highestFrequency) - summary.lowestFrequency) / frequencies);
  lines.assign(static_cast<std::size_t>(swept), {});
  return secondsOf([&] {
    for (int i = 0; i < swept; ++i) {
      dft::FourierSums sums;
      float f = static_cast<float>(static_cast<long double>(i) * step + summary.lowestFrequency);
      for (const dft::Sample& s : series) dft::accumulateObservation<Trig>(sums, f, s.time, s.value, summary.meanValue);
      lines[static_cast<std::size_t>(i)] = dft::spectrumLine(f, sums, static_cast<int>(series.size()));
    }
  });
}

int differingRecords(const std::vector<dft::SpectrumLine>& a, const std::vector<dft::SpectrumLine>& b) {
  int differing = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    differing += std::memcmp(&a[i], &b[i], sizeof a[i]) != 0;
  return differing;
}

// Only the file's bytes, through 1024-byte read requests, once per frequency.
double blockReadOnly(const std::string& file, int frequencies) {
  int fd = ::open(file.c_str(), O_RDONLY);
  unsigned char block[dft::UNIT_BLOCK_SIZE];
  double seconds = secondsOf([&] {
    for (int i = 0; i < frequencies; ++i) {
      ::lseek(fd, 0, SEEK_SET);
      while (::read(fd, block, sizeof block) > 0) {
      }
    }
  });
  ::close(fd);
  return seconds;
}

// Reading and parsing through the program's unit, once per frequency.
double unitReadAndParse(const std::string& file, int observations, int frequencies) {
  float time = 0, value = 0;
  const dft::FreeTarget targets[] = {dft::FreeTarget::real(time), dft::FreeTarget::real(value)};
  dft::openUnit(dft::DATA_UNIT, file);
  double seconds = secondsOf([&] {
    for (int i = 0; i < frequencies; ++i) {
      for (int j = 0; j < observations; ++j) dft::readUnit(dft::DATA_UNIT, targets);
      dft::rewindUnit(dft::DATA_UNIT);
    }
  });
  dft::closeUnit(dft::DATA_UNIT);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dftbench PATH-TO-dftperiod [RUNS]\n");
    return 2;
  }
  const std::string program = std::filesystem::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  char pattern[] = "/tmp/dftbench-XXXXXX";
  const std::string directory = ::mkdtemp(pattern);
  std::filesystem::current_path(directory);

  std::vector<DataSet> sets = {{200, 500, "B200.DAT"}, {2000, 2000, "B2000.DAT"}, {20000, 2000, "B20000.DAT"}};
  std::vector<std::string> differing;
  std::printf("%-13s %9s %9s %9s %9s %9s %9s %8s %8s %9s\n", "N x NF", "run s", "ns/pair", "floor", "glibc fl",
              "read ns", "parse ns", "e2e/fl", "glibc/e2e", "peak RSS");
  for (const DataSet& set : sets) {
    std::vector<dft::Sample> series = makeSeries(set.observations);
    writeSeries(set.file, series);
    const double pairs = static_cast<double>(set.observations) * set.frequencies;

    std::vector<double> wall;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
      ProgramRun run = runProgram(program, directory, set);
      wall.push_back(run.seconds);
      peak = std::max(peak, run.peakKilobytes);
    }
    double endToEnd = median(wall) / pairs * 1e9;

    dft::RunMemory memory;
    dft::SeriesSummary summary = dft::scanSeries(memory, set.file, set.observations);
    std::vector<double> floorRuns;
    std::vector<dft::SpectrumLine> programLines, glibcLines;
    for (int r = 0; r < runs; ++r)
      floorRuns.push_back(inMemorySweep<dft::ProgramTrig>(series, set.frequencies, set.frequencies, summary, programLines));
    double floor = median(floorRuns) / pairs * 1e9;
    // glibc's functions are slow; one run (on a tenth of the frequencies for the largest set) tells enough.
    int glibcFrequencies = set.observations > 5000 ? set.frequencies / 10 : set.frequencies;
    double glibcFloor = inMemorySweep<GlibcTrig>(series, set.frequencies, glibcFrequencies, summary, glibcLines) /
                        (static_cast<double>(set.observations) * glibcFrequencies) * 1e9;
    differing.push_back(std::to_string(differingRecords(programLines, glibcLines)) + " of " +
                        std::to_string(glibcFrequencies) + " records differ (" + std::to_string(set.observations) +
                        " x " + std::to_string(set.frequencies) + ")");
    double readOnly = blockReadOnly(set.file, set.frequencies) / pairs * 1e9;
    double parse = unitReadAndParse(set.file, set.observations, set.frequencies) / pairs * 1e9;

    std::printf("%6d x %-5d %9.3f %9.1f %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %7ld kB\n", set.observations,
                set.frequencies, median(wall), endToEnd, floor, glibcFloor, readOnly, parse, endToEnd / floor,
                glibcFloor / endToEnd, peak);
  }

  std::printf("\nspectrum records, program's sine and cosine against glibc's:\n");
  for (const std::string& line : differing) std::printf("  %s\n", line.c_str());

  // Memory must not grow with the number of observations.
  std::printf("\npeak resident memory, NF = 10:\n");
  for (int observations : {2000, 200000}) {
    DataSet set{observations, 10, "M" + std::to_string(observations) + ".DAT"};
    writeSeries(set.file, makeSeries(observations));
    std::printf("  N = %6d: %ld kB\n", observations, runProgram(program, directory, set).peakKilobytes);
  }
  std::printf("\nrun s: median wall time of the whole run; ns/pair: per (observation, frequency) pair;\n"
              "floor / glibc fl: the same sweep in memory with the program's and glibc's sine and cosine;\n"
              "read ns / parse ns: reading the file through 1024-byte blocks alone / through the unit with parsing.\n");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}
