// A spectrum file read a block at a time gives what the whole text gives:
// the same records, warnings and refusals, across block boundaries, and an
// input that never ends is refused at its bound.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/input_bytes.h"
#include "dftkit/io/real_records.h"

namespace dft::kit {
namespace {

// Valid spectrum records, one a line, or each over two lines.
std::string spectrumText(std::size_t records, bool twoLines) {
  std::mt19937_64 random(records);
  std::uniform_real_distribution<double> unit(0, 1);
  std::string text;
  char record[96];
  for (std::size_t k = 0; k < records; ++k) {
    const double frequency = 0.001 * static_cast<double>(k + 1);
    std::snprintf(record, sizeof record, twoLines ? "%16.6E%16.6f\r\n%16.6E%16.6E\r\n" : "%16.6E%16.6f%16.6E%16.6E\r\n",
                  frequency, 1 / frequency, unit(random), unit(random));
    text += record;
  }
  return text;
}

class RecordStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dftkit-stream-XXXXXX";
    const int descriptor = ::mkstemp(name);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    path_ = name;
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void write(const std::string& bytes) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  std::string path_;
};

// Over 2 MiB each, so that the reading takes several blocks.
TEST_F(RecordStreamTest, BlocksGiveTheRecordsAndWarningsOfTheWholeText) {
  const std::string plain = spectrumText(40'000, false);
  struct Case {
    const char* corner;
    std::string text;
  };
  const Case cases[] = {
      {"one record a line", plain},
      {"records over two lines across the boundaries", spectrumText(20'000, true)},
      {"a padding run over a boundary after an unended record", plain + "0.5 2 0.1 0.1" + std::string(3 << 20, '\0')},
      {"padding right after a line end", plain + std::string(1 << 20, '\x1a')},
      {"blank lines over a boundary at the end", plain + std::string(1 << 20, ' ') + "\r\n\r\n"},
      {"LF line ends", "1 2 3 0.5\n2 1 2 0.25\n"},
  };
  for (const Case& c : cases) {
    write(c.text);
    std::ostringstream warnings, wholeWarnings;
    std::vector<SpectrumLine> lines;
    scanSpectrumFile(path_, warnings, [&](const SpectrumLine& line) { lines.push_back(line); });
    const RealRecords whole = readRealRecords(c.text, path_, 4);
    warnIfUnended(whole, path_, wholeWarnings);
    ASSERT_EQ(lines.size(), whole.values.size()) << c.corner;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::vector<float> line{lines[k].frequency, lines[k].period, lines[k].power, lines[k].window};
      ASSERT_EQ(line, whole.values[k]) << c.corner << ", record " << k + 1;
    }
    EXPECT_EQ(warnings.str(), wholeWarnings.str()) << c.corner;
  }
}

// A refusal far into the file names the record, its line and its text as the
// whole text's does.
TEST_F(RecordStreamTest, RefusalsPastTheFirstBlockNameTheirRecordAndLine) {
  const std::string head = spectrumText(30'000, true);
  struct Case {
    const char* corner;
    std::string tail;
    std::string message;
  };
  const Case cases[] = {
      {"an invalid real", "0.5 2\r\n0.1 0x1\r\n", ", record 30001 (line 60002): invalid real in \"0.1 0x1\""},
      {"a record cut short", "0.5 2\r\n", ", record 30001 (line 60001): the file ends before the record's 4 values are complete"},
      {"a negative power", "0.5 2\r\n-1 0.5\r\n", ", record 30001: a negative power (-1.000000) no spectrum holds"},
  };
  for (const Case& c : cases) {
    write(head + c.tail);
    std::ostringstream warnings;
    try {
      scanSpectrumFile(path_, warnings, [](const SpectrumLine&) {});
      ADD_FAILURE() << c.corner << " was taken";
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), path_ + c.message) << c.corner;
    }
  }
}

// A FIFO fed without end is read up to the bound, then refused.
TEST(InputBoundTest, AnInputThatNeverEndsIsRefusedAtItsBound) {
  char directory[] = "/tmp/dftkit-fifo-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string fifo = std::string(directory) + "/endless";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    std::FILE* out = std::fopen(fifo.c_str(), "wb");
    const std::string block(65536, '0');
    while (out && std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    ::_exit(0);
  }
  try {
    inputBytes(fifo, 1 << 20);
    ADD_FAILURE() << "an endless input was taken";
  } catch (const InputError& error) {
    EXPECT_EQ(error.what(), "cannot read " + fifo + ": it goes on past 1 MiB, the most dftkit reads");
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  std::remove(fifo.c_str());
  ::rmdir(directory);
  EXPECT_EQ(MAX_INPUT_BYTES, std::uint64_t{4} << 30);  // the bound the README states
}

}  // namespace
}  // namespace dft::kit
