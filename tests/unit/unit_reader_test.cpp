#include "recordio/unit_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fake_files.h"
#include "run_end.h"
#include "runtime/file_system.h"
#include "scratch_dir.h"

namespace dft {
namespace {

using testing::Ending;
using testing::ForwardingFileSystem;
using testing::InstalledFileSystem;
using testing::runCatchingEnd;

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

/// The real files, with the file position of the one file the test has open,
/// so a read's position can be told as the bytes its unit has consumed.
class PositionTrackingFiles final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  /// Bytes consumed from the open file: what was read from it less what still waits in the window.
  long consumed(const RecordSource& source) const { return position_ - (source.windowEnd() - source.cursor()); }

  FileResult open(const std::string& n, FileAccess& a, bool& c) override {
    position_ = 0;
    return ForwardingFileSystem::open(n, a, c);
  }
  FileResult readBlock(int h, unsigned char* b, std::size_t s) override {
    FileResult result = ForwardingFileSystem::readBlock(h, b, s);
    position_ += result.count;
    return result;
  }
  FileResult seek(int h, off_t p) override {
    position_ = p;
    return ForwardingFileSystem::seek(h, p);
  }

 private:
  long position_ = 0;
};

/// How a read reaches the unit's text.
enum class ReadPath {
  Sweep,    ///< UnitReader, as the sweep reads
  Counted,  ///< UnitReader's two steps written out, counting the records read inline
  General,  ///< readFreeForm on the unit's text
};

/// What one read left: the targets' bits and the bytes consumed; or, last,
/// the failure number that ended the run.
struct ReadOutcome {
  std::vector<std::uint32_t> bits;
  long consumed = 0;
  int failure = 0;
  bool operator==(const ReadOutcome&) const = default;
};

/// Two passes of `readsPerPass` reads of `targetCount` reals over the file,
/// with a rewind after each, as the sweep does, until the run ends.
std::vector<ReadOutcome> readPasses(ReadPath path, std::size_t targetCount, int readsPerPass,
                                    PositionTrackingFiles& files, int* inlineReads = nullptr) {
  std::vector<ReadOutcome> outcomes;
  float values[4] = {-1, -2, -3, -4};
  const FreeTarget targets[] = {FreeTarget::real(values[0]), FreeTarget::real(values[1]),
                                FreeTarget::real(values[2]), FreeTarget::real(values[3])};
  const std::span<const FreeTarget> used(targets, targetCount);
  const Ending ending = runCatchingEnd([&] {
    openUnit(DATA_UNIT, "D.DAT");
    RecordSource& source = *unitRecordSource(DATA_UNIT);
    const UnitReader reader(DATA_UNIT);
    for (int pass = 0; pass < 2; ++pass) {
      for (int read = 0; read < readsPerPass; ++read) {
        if (path == ReadPath::Sweep) {
          reader.read(used);
        } else if (path == ReadPath::Counted && readRecordInline(source, used)) {
          ++*inlineReads;
        } else {
          readFreeForm(source, used);
        }
        ReadOutcome outcome;
        for (std::size_t k = 0; k < targetCount; ++k) outcome.bits.push_back(bitsOf(values[k]));
        outcome.consumed = files.consumed(source);
        outcomes.push_back(outcome);
      }
      rewindUnit(DATA_UNIT);
    }
    closeUnit(DATA_UNIT);
  });
  if (ending.ended) {
    const std::string frame = "\r\nrun-time error F";
    EXPECT_EQ(ending.report.compare(0, frame.size(), frame), 0) << ending.report;
    outcomes.push_back({{}, 0, ending.failure ? static_cast<int>(*ending.failure) : -1});
  }
  return outcomes;
}

/// A random data file: records of one to four values in every form the
/// reader knows (short reals, exponents, long digit strings, repeat counts,
/// nulls, slashes, quoted and parenthesised values, now and then an invalid
/// one) between every kind of separator, CR LF, LF or CR-junk-LF record ends,
/// blank records, and a last record that may lack its end or be followed by
/// Ctrl-Z. Long enough to cross several 1024-byte blocks.
class RandomDataFile {
 public:
  explicit RandomDataFile(std::uint64_t seed) : random_(seed) {}

  /// `mostlyPlain`: nine values in ten are short reals, as in a typical data file.
  std::string make(int records, bool mostlyPlain) {
    mostlyPlain_ = mostlyPlain;
    std::string text;
    for (int record = 0; record < records; ++record) {
      if (below(20) == 0) text += below(2) ? "\r\n" : "   \n";
      text.append(static_cast<std::size_t>(below(3) == 0 ? below(12) : 0), ' ');
      for (int count = 1 + below(4), i = 0; i < count; ++i) {
        text += value();
        if (i + 1 < count) text += pick({" ", " ", "  ", ",", ", ", " , ", "\t", ",,", " \t", "/", "/ "});
      }
      text += pick({"\r\n", "\r\n", "\r\n", "\n", "\n", " \r\n", ",\r\n", " 99\r\n", "\rjunk\n", "/\r\n", "/x\n"});
    }
    if (below(4) == 0) text.erase(text.find_last_not_of("\r\n") + 1);  // unterminated last record
    if (below(8) == 0) text += "\x1a";
    return text;
  }

 private:
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  const char* pick(std::initializer_list<const char*> choices) { return choices.begin()[below(static_cast<int>(choices.size()))]; }

  std::string digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + below(10));
    return text;
  }

  std::string shortReal() {
    std::string text = below(4) == 0 ? "-" : "";
    text += digits(1 + below(6));
    if (below(4) != 0) text += "." + digits(below(6));
    return text;
  }

  std::string value() {
    // Values that end the run are rare, so that most files are read far.
    if (below(400) == 0) return pick({"1.5x", "1..5", "1.5E", "E", "2*3*4", "0*1", "7'", "'a b'", "(1,2)", "1e39"});
    const int kind = below(100);
    if (kind < 50 || (mostlyPlain_ && kind < 90)) return shortReal();
    if (kind < 60) return shortReal() + pick({"E", "e", "D", "d", "E+", "e-", "D-", "+", "-"}) + std::to_string(below(30));
    if (kind < 63) return digits(16 + below(6)) + (below(2) ? "" : "." + digits(3));
    if (kind < 66) return pick({"-0", "+.5", "5.", ".", "-", "1e22", "1e23", "00000000000000000001"});
    if (kind < 72) return std::to_string(1 + below(3)) + "*" + shortReal();
    if (kind < 78) return std::to_string(1 + below(3)) + "*";
    if (kind < 83) return pick({"''", "()", "( )", "'\r\n'", "(\n)"});
    if (kind < 90) return "/";
    return "";  // a null between separators
  }

  std::mt19937_64 random_;
  bool mostlyPlain_ = false;
};

class UnitReaderTest : public testing::ScratchDirTest {};

// The sweep's reads (the inline record path with readFreeForm behind it)
// against readFreeForm alone on the same unit: the same bits in every
// target, the same failure and the same position after every read.
TEST_F(UnitReaderTest, SweepPathReadsAsTheGeneralReader) {
  PositionTrackingFiles files(fileSystem());
  const InstalledFileSystem installed(files);
  RandomDataFile generator(20261224);
  std::mt19937 random(9);
  int inlineReads = 0;
  int generalReads = 0;
  int endedByFailure = 0;
  for (int round = 0; round < 400; ++round) {
    const int records = 20 + static_cast<int>(random() % 200);
    const std::string text = generator.make(records, round % 2 == 0);
    writeFile("D.DAT", text);
    const std::size_t targetCount = round % 3 == 0 ? 1 + random() % 4 : 2;
    const int readsPerPass = static_cast<int>(random() % static_cast<unsigned>(records + 10));
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << targetCount << " targets, " << readsPerPass
                                      << " reads per pass");

    const std::vector<ReadOutcome> general = readPasses(ReadPath::General, targetCount, readsPerPass, files);
    ASSERT_EQ(readPasses(ReadPath::Sweep, targetCount, readsPerPass, files), general) << text;
    const int before = inlineReads;
    ASSERT_EQ(readPasses(ReadPath::Counted, targetCount, readsPerPass, files, &inlineReads), general) << text;
    generalReads += static_cast<int>(general.size()) - (inlineReads - before);
    endedByFailure += general.empty() ? 0 : general.back().failure != 0;
  }
  // Both paths carry a good share of the reads, and failures are met.
  EXPECT_GT(inlineReads, 5000);
  EXPECT_GT(generalReads, 5000);
  EXPECT_GT(endedByFailure, 50);
}

// A repeat count with no value after it leaves both targets as they were,
// whatever follows it and wherever the block boundary falls: record 2 reads
// as (1.5, 10), exactly as "1.5 10" would.
TEST_F(UnitReaderTest, RepeatCountWithoutValueStoresNothing) {
  const char* middleRecords[] = {"1.5 2*\r\n",   "1.5 2* \r\n",   "1.5 2*,\r\n", "1.5 2*\t\r\n",
                                 "1.5 2*/\r\n",  "1.5 2*''\r\n",  "1.5 2*()\r\n", "1.5 2*\n"};
  std::vector<int> paddings = {0};
  for (int padding = 1000; padding <= 1020; ++padding) paddings.push_back(padding);
  for (const char* middle : middleRecords) {
    for (int padding : paddings) {
      SCOPED_TRACE(::testing::Message() << middle << " after " << padding << " blanks");
      writeFile("D.DAT", std::string(static_cast<std::size_t>(padding), ' ') + "0.5 10\r\n" + middle + "4 30\r\n");
      openUnit(DATA_UNIT, "D.DAT");
      const UnitReader reader(DATA_UNIT);
      float time = 0, value = 0;
      const FreeTarget sample[] = {FreeTarget::real(time), FreeTarget::real(value)};
      std::vector<float> samples;
      for (int read = 0; read < 3; ++read) {
        reader.read(sample);
        samples.insert(samples.end(), {time, value});
      }
      closeUnit(DATA_UNIT);
      EXPECT_EQ(samples, (std::vector<float>{0.5f, 10, 1.5f, 10, 4, 30}));
    }
  }
  // At the end of the file, which ends the record.
  writeFile("D.DAT", "0.5 10\r\n1.5 2*");
  openUnit(DATA_UNIT, "D.DAT");
  const UnitReader reader(DATA_UNIT);
  float time = 0, value = 0;
  const FreeTarget sample[] = {FreeTarget::real(time), FreeTarget::real(value)};
  reader.read(sample);
  reader.read(sample);
  EXPECT_EQ(time, 1.5f);
  EXPECT_EQ(value, 10.0f);
  const Ending ending = runCatchingEnd([&] { reader.read(sample); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(D.DAT)\r\n- end of file encountered\r\n");
}

}  // namespace
}  // namespace dft
