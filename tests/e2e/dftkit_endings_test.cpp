// How dftkit ends where a run can go wrong outside its own logic: outputs
// that can never take a whole file, names at the system's limit, memory that
// runs out and input that never ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::exitedWith;
using e2e::RunResult;

const std::string FIXTURES = DFT_FIXTURES "/estel/";

// The sanitizers' runtimes map terabytes of shadow memory: no limit on the
// address space can hold them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// `count` observations of a sinusoid in noise, a few minutes apart, in the
// dialogue's layout.
std::string longSeries(int count) {
  std::string text;
  unsigned state = 2024;
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65536.0;
  };
  double time = 0;
  for (int j = 0; j < count; ++j) {
    time += 0.001 + 0.009 * uniform();
    char record[48];
    std::snprintf(record, sizeof record, "%12.5f%11.5f\r\n", time,
                  3 * std::sin(2 * M_PI * time / 0.37) + uniform() + uniform() - 1);
    text += record;
  }
  return text;
}

class DftkitEndingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ESPECTRE.DAT", "FASE.DAT"}) {
      fs::copy_file(FIXTURES + name, scratch_.pathOf(name));
    }
    fs::copy_file(std::string(DFTPERIOD_EXAMPLES) + "/ESTEL.DAT", scratch_.pathOf("ESTEL.DAT"));
  }

  e2e::Command command(std::vector<std::string> arguments) const {
    e2e::Command run{DFTKIT_PROGRAM, std::move(arguments), scratch_.path(), {"LC_ALL=C"}};
    run.timeout = std::chrono::milliseconds(60000);
    return run;
  }

  e2e::ScratchDir scratch_;
};

// A FIFO named as an output would hold the run at its end until a reader
// came: it is refused before the work, and left as it was.
TEST_F(DftkitEndingsTest, AFifoAsOutputIsRefusedBeforeTheWork) {
  ASSERT_EQ(::mkfifo(scratch_.pathOf("pipe.png").c_str(), 0600), 0);
  const std::vector<std::string> cases[] = {
      {"spectrum", "ESPECTRE.DAT", "-o", "pipe.png"},
      {"phase", "FASE.DAT", "-o", "pipe.png"},
      {"prewhiten", "ESTEL.DAT", "--plot", "pipe.png"},
      {"prewhiten", "ESTEL.DAT", "--residuals", "pipe.png"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    e2e::Command run = command(arguments);
    run.timeout = std::chrono::milliseconds(10000);
    const RunResult outcome = e2e::runPiped(run);
    EXPECT_TRUE(exitedWith(outcome, 2)) << arguments[0];
    EXPECT_EQ(outcome.err.rfind("dftkit: pipe.png is a FIFO; name a regular file", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(fs::is_fifo(scratch_.pathOf("pipe.png")));
  }
}

// A name of up to 255 bytes is taken, its temporary file fitting beside it.
TEST_F(DftkitEndingsTest, OutputNamesUpToTheSystemLimitAreWritten) {
  for (std::size_t length : {251u, 252u, 255u}) {
    const std::string name = std::string(length - 4, 'p') + ".png";
    const RunResult outcome = e2e::runPiped(command({"spectrum", "ESPECTRE.DAT", "-o", name}));
    EXPECT_TRUE(exitedWith(outcome, 0)) << length;
    EXPECT_TRUE(scratch_.exists(name)) << length;
    fs::remove(scratch_.pathOf(name));
  }
  EXPECT_EQ(scratch_.fileNames(), (std::vector<std::string>{"ESPECTRE.DAT", "ESTEL.DAT", "FASE.DAT"}));
}

// Standard error without the line FFTW writes before it aborts on a failed
// allocation of its own ("fftw: alloc.c:29: assertion failed: p").
std::string withoutFftwAssertion(const std::string& err) {
  if (!err.starts_with("fftw: ")) return err;
  const std::size_t end = err.find('\n');
  return end == std::string::npos ? err : err.substr(end + 1);
}

// Whatever thread runs out of memory (the spectra's workers, the fit, the
// picture), dftkit ends with a message and status 1, never by abort, and
// leaves no part of a file.
TEST_F(DftkitEndingsTest, AMemoryShortageEndsWithAMessageAndStatusOne) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  scratch_.writeFile("LONG.DAT", longSeries(20000));
  int shortages = 0;
  for (long megabytes : {40, 60, 80, 100, 120, 160}) {
    e2e::Command run = command({"prewhiten", "LONG.DAT", "--count", "3", "--fmax", "20", "--plot", "p.png",
                                "--residuals", "r.dat"});
    run.memoryLimit = megabytes << 20;
    const RunResult outcome = e2e::runPiped(run);
    if (outcome.exitStatus == 1) {
      ++shortages;
      // Said by the driver, or by the picture when Cairo ran short; FFTW's
      // own line may come first when its allocation failed.
      const std::string err = withoutFftwAssertion(outcome.err);
      const bool said = err == "dftkit: out of memory: the process may not use as much as this input needs\n" ||
                        err == "dftkit: cannot write p.png: out of memory\n";
      EXPECT_TRUE(said) << megabytes << " MB: " << outcome.err;
      EXPECT_EQ(outcome.out, "");
    } else {
      EXPECT_TRUE(exitedWith(outcome, 0)) << megabytes << " MB";
    }
    // The outputs whole or not there, and no temporary beside them.
    const std::set<std::string> allowed{"ESPECTRE.DAT", "ESTEL.DAT", "FASE.DAT", "LONG.DAT", "p.png", "r.dat"};
    for (const std::string& name : scratch_.fileNames()) EXPECT_TRUE(allowed.count(name)) << name;
    if (scratch_.exists("p.png")) {
      EXPECT_TRUE(scratch_.readFile("p.png").ends_with("IEND\xae\x42\x60\x82"));
    }
    fs::remove(scratch_.pathOf("p.png"));
    fs::remove(scratch_.pathOf("r.dat"));
  }
  EXPECT_GT(shortages, 0) << "no limit was tight enough to test";
}

// A batch whose workers cannot all be started, or run short, ends with
// status 0 or 1 and whole rows, never by abort: a refused worker leaves its
// series to the others, and a shortage in one reaches the main thread.
TEST_F(DftkitEndingsTest, ABatchShortOfMemoryNeverAborts) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  std::vector<std::string> arguments{"batch"};
  const std::string series = longSeries(20000);
  for (int k = 0; k < 8; ++k) {
    const std::string name = "S" + std::to_string(k) + ".DAT";
    scratch_.writeFile(name, series);
    arguments.push_back(name);
  }
  for (const char* option : {"-j", "8", "--fmax", "20", "--count", "2"}) arguments.emplace_back(option);
  for (long megabytes : {40, 60, 80, 120, 160, 200}) {
    e2e::Command run = command(arguments);
    run.memoryLimit = megabytes << 20;
    const RunResult outcome = e2e::runPiped(run);
    EXPECT_EQ(outcome.signal, 0) << megabytes << " MB: " << outcome.ending() << "\n" << outcome.err;
    EXPECT_TRUE(outcome.exitStatus == 0 || outcome.exitStatus == 1) << megabytes << " MB: " << outcome.ending();
    EXPECT_TRUE(outcome.out.empty() || outcome.out.back() == '\n') << megabytes << " MB: a row cut short";
  }
}

// The peak table of a long spectrum takes the memory of the table, not of
// the file: 500,000 records (33 MB) under a 48 MB limit, the program and its
// libraries included.
TEST_F(DftkitEndingsTest, PeaksOfALongSpectrumInLittleMemory) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  std::string spectrum;
  unsigned state = 77;
  char record[80];
  for (int k = 0; k < 500'000; ++k) {
    state = state * 1103515245u + 12345u;
    const double frequency = 0.001 + 1e-5 * k;
    const double power = k == 123'456 ? 0.5 : ((state >> 8) & 0xffff) / 655360.0;
    std::snprintf(record, sizeof record, "%16.6E%16.6E%16.6E%16.6E\r\n", frequency, 1 / frequency, power, 0.01);
    spectrum += record;
  }
  scratch_.writeFile("LONG.DAT", spectrum);
  spectrum.clear();
  e2e::Command run = command({"peaks", "LONG.DAT", "--top", "3"});
  run.memoryLimit = 48l << 20;
  const RunResult outcome = e2e::runPiped(run);
  ASSERT_TRUE(exitedWith(outcome, 0));
  EXPECT_EQ(outcome.out.rfind("LONG.DAT: 500000 records, frequency step 1e-05 c/d; the 3 strongest of ", 0), 0u)
      << outcome.out;
  EXPECT_NE(outcome.out.find("\n   1        1.235560    8.093496E-01    5.000000E-01"), std::string::npos) << outcome.out;
}

// A device of zeros would be read for ever: refused before it is read.
TEST_F(DftkitEndingsTest, ADeviceOfZerosIsRefused) {
  const std::vector<std::string> cases[] = {
      {"peaks", "/dev/zero"},
      {"spectrum", "/dev/zero", "-o", "z.png"},
      {"phase", "/dev/zero", "-o", "z.png"},
      {"prewhiten", "/dev/zero"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const RunResult outcome = e2e::runPiped(command(arguments));
    EXPECT_TRUE(exitedWith(outcome, 1)) << arguments[0];
    EXPECT_EQ(outcome.err, "dftkit: cannot read /dev/zero: it is a device, not a file\n") << arguments[0];
  }
}

}  // namespace
