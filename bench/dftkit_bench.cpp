// dftkit on long spectra: the time a PNG of a noisy spectrum of 10^5 and 10^6
// records takes to draw (its curves thinned to their pixel columns), and the
// peak memory of `dftkit peaks`, which reads the file in one pass.
//
//   build/bench/dftkit_bench build/dftkit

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

// A spectrum file of `records` noisy powers in the dialogue's layout.
void writeSpectrum(const fs::path& path, std::size_t records) {
  std::mt19937_64 random(records);
  std::exponential_distribution<double> noise(1.0);
  std::uniform_real_distribution<double> unit(0, 0.1);
  std::ofstream file(path, std::ios::binary);
  char record[80];
  for (std::size_t k = 0; k < records; ++k) {
    const double frequency = 0.001 + 1e-5 * static_cast<double>(k);
    std::snprintf(record, sizeof record, "%16.6E%16.6E%16.6E%16.6E\r\n", frequency, 1 / frequency, 1e-3 * noise(random),
                  unit(random));
    file << record;
  }
}


}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dftkit_bench DFTKIT\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path directory = fs::temp_directory_path() / ("dftkit-bench-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  for (std::size_t records : {100'000u, 1'000'000u}) {
    const fs::path spectrum = directory / "S.DAT";
    writeSpectrum(spectrum, records);
    const double megabytes = static_cast<double>(fs::file_size(spectrum)) / 1e6;
    const ChildRun picture = runChild(program, {"spectrum", spectrum.string(), "-o", (directory / "s.png").string()});
    const ChildRun peaks = runChild(program, {"peaks", spectrum.string()});
    std::printf("dftkit, %zu records (%.0f MB): spectrum PNG %.2f s (status %d); peaks %.2f s, peak memory %.1f MB (status %d)\n",
                records, megabytes, picture.seconds, picture.status, peaks.seconds,
                static_cast<double>(peaks.peakKilobytes) / 1024, peaks.status);
  }
  fs::remove_all(directory);
  return 0;
}
