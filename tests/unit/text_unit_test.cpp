/*
 * Drives the text units through real files and through substitute file systems, and compares what
 * the reads deliver, what the files hold afterwards and the exact report of a run that ends. Most
 * tests follow one path: write a file, open it on a unit number, read pairs of reals or write
 * records, then rewind or close. A statement expected to fail runs inside runCatchingEnd, which
 * hands back the ending so that its status and report can be checked. The substitutes wrap or
 * replace the current file system for one scope, and produce errors, endless input, signals and
 * byte counts that ordinary files cannot give on demand.
 */
#include "recordio/text_unit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fake_files.h"
#include "recordio/block_buffer.h"
#include "recordio/device_names.h"
#include "recordio/end_padding.h"
#include "recordio/unit_reader.h"
#include "run_end.h"
#include "runtime/interruption.h"
#include "runtime/file_system.h"
#include "runtime/system_failure.h"
#include "scratch_dir.h"

namespace dft {
namespace {

using testing::Ending;
using testing::ForwardingFileSystem;
using testing::InstalledFileSystem;
using testing::runCatchingEnd;

class TextUnitTest : public testing::ScratchDirTest {
 protected:
  // Reads `count` samples of two reals from the unit.
  static std::vector<float> readPairs(int unit, int count) {
    std::vector<float> values;
    float time = 0, value = 0;
    // The targets refer to the two locals, so each readUnit overwrites the same pair and the
    // values must be copied out before the next read. One call takes as many records as it needs
    // to fill both targets. A read that ends the run loses the pairs gathered so far, since the
    // vector is never returned.
    const FreeTarget targets[] = {FreeTarget::real(time), FreeTarget::real(value)};
    for (int i = 0; i < count; ++i) {
      readUnit(unit, targets);
      values.push_back(time);
      values.push_back(value);
    }
    return values;
  }

};

TEST_F(TextUnitTest, HeaderExamples) {
  EXPECT_EQ(unitFileName(1, "  A.DAT  "), "A.DAT");
  EXPECT_EQ(trimBlanks("  A B "), "A B");
  EXPECT_TRUE(equalsIgnoringCase("nul", "NUL"));
  // deviceOf also edits its argument: a device name loses its extension, so "nul.dat" becomes
  // "nul" with its case kept, while an ordinary file name comes back untouched.
  std::string name = "nul.dat";
  EXPECT_EQ(deviceOf(name), DeviceKind::Null);
  EXPECT_EQ(name, "nul");
  name = "DADES.DAT";
  EXPECT_EQ(deviceOf(name), DeviceKind::None);
  EXPECT_EQ(name, "DADES.DAT");
  EXPECT_STREQ(devicePath(DeviceKind::Null), "/dev/null");
  EXPECT_EQ(devicePath(DeviceKind::Console), nullptr);
  // The length is passed explicitly because the bytes include a NUL. Of the six, the last two
  // (Ctrl-Z and NUL) are padding, and the newline before them is text, which leaves 4.
  EXPECT_EQ(unpaddedLength(reinterpret_cast<const unsigned char*>("1 2\n\x1a\0"), 6), 4u);
  EXPECT_EQ(unpaddedLength(std::string_view("A\x1a")), 1u);
  EXPECT_TRUE(isEndPadding(0x1A) && isEndPadding(0) && !isEndPadding(' '));
  EXPECT_EQ(openFailure(ENOENT), FailureNumber::FileNotFound);
  EXPECT_EQ(openFailure(EACCES), FailureNumber::AccessRefused);
  EXPECT_EQ(openFailure(EMFILE), FailureNumber::NoFreeFile);
  EXPECT_EQ(writeFailure(EPIPE), std::nullopt);
  {
    // The record is written without an ending, and the CR LF in the file is supplied by the
    // buffer. The explicit close comes before the file is read back, and gives no failure when all
    // the bytes got out.
    BlockBuffer buffer(::open("S.DAT", O_RDWR | O_CREAT, 0666), "S.DAT", true);
    buffer.write(" 1");
    EXPECT_EQ(buffer.close(), std::nullopt);
  }
  EXPECT_EQ(readFile("S.DAT"), " 1\r\n");
}

// Every way the system can refuse a write, in the one mapping the console and
// the units share: a full device, refused access, or a reader gone (none).
TEST(SystemFailure, WriteRefusalsByErrno) {
  struct Case { int error; std::optional<FailureNumber> failure; };
  const Case cases[] = {
      {ENOSPC, FailureNumber::DiskFull},     {EFBIG, FailureNumber::DiskFull},
      {EDQUOT, FailureNumber::DiskFull},     {EIO, FailureNumber::DiskFull},
      {EACCES, FailureNumber::WriteRefused}, {EPERM, FailureNumber::WriteRefused},
      {EROFS, FailureNumber::WriteRefused},  {EBADF, FailureNumber::WriteRefused},
      {EPIPE, std::nullopt},                 {EAGAIN, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(writeFailure(c.error), c.failure) << std::strerror(c.error);
}

// The open itself succeeds and leaves a file of zero bytes; the run ends only at the read. The
// trailing blanks of the name appear neither in the report nor on disk.
TEST_F(TextUnitTest, MissingFileIsCreatedEmptyAndTheFirstReadMeetsItsEnd) {
  Ending ending = runCatchingEnd([] {
    openUnit(DATA_UNIT, "DADES.DAT   ");
    readPairs(DATA_UNIT, 1);
  });
  EXPECT_EQ(ending.status, EXIT_STATEMENT_FAILURE);
  EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(DADES.DAT)\r\n- end of file encountered\r\n");
  EXPECT_TRUE(std::filesystem::exists("DADES.DAT"));
  EXPECT_EQ(std::filesystem::file_size("DADES.DAT"), 0u);
}

TEST_F(TextUnitTest, RecordEndingsAndTrailingBytes) {
  struct Case { const char* name; std::string bytes; std::vector<float> expected; };
  const Case cases[] = {
      {"crlf", "1 2\r\n3 4\r\n", {1, 2, 3, 4}},
      {"lf only", "1 2\n3 4\n", {1, 2, 3, 4}},
      {"unterminated last record", "1 2\n3 4", {1, 2, 3, 4}},
      {"trailing ctrl-z", "1 2\r\n3 4\r\n\x1a", {1, 2, 3, 4}},
      {"trailing nul run", std::string("1 2\n3 4", 7) + std::string(3000, '\0'), {1, 2, 3, 4}},
      {"sample across records", "1\n\n2\n3 4\n", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    writeFile("D.DAT", c.bytes);
    openUnit(DATA_UNIT, "D.DAT");
    EXPECT_EQ(readPairs(DATA_UNIT, 2), c.expected) << c.name;
    // Every case reuses the unit and the file name, so the unit is closed before the next round
    // rewrites the file.
    closeUnit(DATA_UNIT);
  }
}

// A CR with no LF behind it ends the first record, and nothing after it is delivered: the second
// read meets the end of the file although "3 4" and "5 6" are still in its bytes.
TEST_F(TextUnitTest, CrOnlyRecordsEndAtTheFirstCr) {
  writeFile("D.DAT", "1 2\r3 4\r5 6\r");
  openUnit(DATA_UNIT, "D.DAT");
  EXPECT_EQ(readPairs(DATA_UNIT, 1), (std::vector<float>{1, 2}));
  Ending ending = runCatchingEnd([] { readPairs(DATA_UNIT, 1); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(D.DAT)\r\n- end of file encountered\r\n");
}

// Ctrl-Z is padding only when nothing but padding follows it. Here more text follows, so the
// second value is "2" with the Ctrl-Z attached, which is no valid real.
TEST_F(TextUnitTest, CtrlZFollowedByTextIsAnOrdinaryCharacter) {
  writeFile("D.DAT", "1 2\x1a\r\n3 4\r\n");
  openUnit(DATA_UNIT, "D.DAT");
  Ending ending = runCatchingEnd([] { readPairs(DATA_UNIT, 1); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6103: READ(D.DAT)\r\n- invalid real\r\n");
}

TEST_F(TextUnitTest, RunOfNulAcrossBlockBoundaryFollowedByTextIsText) {
  // The run starts inside the first block and reaches past it; text follows.
  std::string bytes = std::string(1000, ' ') + "1" + std::string(2000, '\0') + " 2\n";
  writeFile("D.DAT", bytes);
  openUnit(DATA_UNIT, "D.DAT");
  Ending ending = runCatchingEnd([] { readPairs(DATA_UNIT, 1); });
  // "1" followed by NULs is one invalid value: the NULs were read as text.
  EXPECT_EQ(ending.report, "\r\nrun-time error F6103: READ(D.DAT)\r\n- invalid real\r\n");
}

TEST_F(TextUnitTest, RecordSpanningBlocksAndRewind) {
  std::string bytes;
  // A record of d-digit numbers takes 2d + 5 bytes, so the file has 10 x 7 + 90 x 9 + 200 x 11 =
  // 3080 bytes, enough for records to lie across block ends.
  for (int i = 0; i < 300; ++i) bytes += std::to_string(i) + ".5 " + std::to_string(i) + "\r\n";
  writeFile("D.DAT", bytes);
  openUnit(DATA_UNIT, "D.DAT");
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<float> values = readPairs(DATA_UNIT, 300);
    // Each sample adds two floats, so sample i is at 2i and 2i + 1. Checking the last one shows
    // that no record was lost or read twice on the way, and the second pass shows that the rewind
    // dropped what was buffered from the first.
    EXPECT_EQ(values[2 * 299], 299.5f);
    EXPECT_EQ(values[2 * 299 + 1], 299.0f);
    rewindUnit(DATA_UNIT);
  }
}

TEST_F(TextUnitTest, FirstWriteReplacesAnExistingFile) {
  // The old content is much longer than the 12 bytes written over it, so any of it left behind
  // would show in the comparison.
  writeFile("S.DAT", std::string(5000, 'x'));
  openUnit(SPECTRUM_UNIT, "S.DAT");
  writeUnitRecord(SPECTRUM_UNIT, " one");
  writeUnitRecord(SPECTRUM_UNIT, " two");
  closeUnit(SPECTRUM_UNIT);
  EXPECT_EQ(readFile("S.DAT"), " one\r\n two\r\n");
}

TEST_F(TextUnitTest, RecordsLongerThanTheBlockArriveWhole) {
  // The record with its CR LF does not fit in one block, so it has to go out in several pieces
  // with no ending inserted between them.
  std::string record(3000, 'r');
  openUnit(SPECTRUM_UNIT, "S.DAT");
  writeUnitRecord(SPECTRUM_UNIT, record);
  closeUnit(SPECTRUM_UNIT);
  EXPECT_EQ(readFile("S.DAT"), record + "\r\n");
}

TEST_F(TextUnitTest, SameFileUnderAnotherSpellingIsRefused) {
  writeFile("DADES.DAT", "1 2\n");
  // The link has a different name but leads to the same file, so comparing names alone would miss
  // it; "dades.dat" is the opposite case, a match only when letter case is ignored.
  std::filesystem::create_symlink("DADES.DAT", "LINK.DAT");
  struct Case { const char* spelling; };
  const Case cases[] = {{"dades.dat"}, {"  DADES.DAT  "}, {"./DADES.DAT"}, {"LINK.DAT"}};
  for (const Case& c : cases) {
    openUnit(DATA_UNIT, "DADES.DAT");
    Ending ending = runCatchingEnd([&] { openUnit(SPECTRUM_UNIT, c.spelling); });
    // The report shows the spelling as it was given, less its outer blanks. For "  DADES.DAT  "
    // the first cut drops two blanks in front, and the second keeps everything up to the last
    // nonblank character.
    std::string shown = std::string(c.spelling).substr(std::string(c.spelling).find_first_not_of(' '));
    shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(ending.report, "\r\nrun-time error F6413: OPEN(" + shown + ")\r\n- file already connected to another unit\r\n")
        << c.spelling;
  }
  // The refused opens must not have emptied or changed the file that the data unit is connected
  // to.
  EXPECT_EQ(readFile("DADES.DAT"), "1 2\n");
}

TEST_F(TextUnitTest, NullDeviceMayBeSharedAndDiscardsRecords) {
  // Both spellings mean the null device. Two units hold it at once, which an ordinary file would
  // refuse.
  openUnit(SPECTRUM_UNIT, "nul");
  openUnit(PHASE_UNIT, "NUL.DAT");
  writeUnitRecord(PHASE_UNIT, " discarded");
  closeUnit(PHASE_UNIT);
  closeUnit(SPECTRUM_UNIT);
  EXPECT_FALSE(std::filesystem::exists("NUL.DAT"));
}

// A reader made once per pass reads a file unit as readUnit does, across
// rewinds and up to the same end-of-file report; a device still goes
// through readUnit.
TEST_F(TextUnitTest, UnitReaderReadsAsReadUnit) {
  // The last record holds only one value, so a third sample starts with 5 and then meets the end
  // of the file in the middle of the pair.
  writeFile("D.DAT", "1 2\r\n3 4\r\n5\r\n");
  auto readWithReader = [](const char* name) {
    openUnit(DATA_UNIT, name);
    // The reader is made once, after the open, and is used again after each rewind. It must
    // therefore follow the unit's current position and keep none of its own.
    const UnitReader reader(DATA_UNIT);
    float time = 0, value = 0;
    const FreeTarget targets[] = {FreeTarget::real(time), FreeTarget::real(value)};
    std::vector<float> values;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 2; ++i) {
        reader.read(targets);
        values.push_back(time);
        values.push_back(value);
      }
      rewindUnit(DATA_UNIT);
    }
    Ending ending = runCatchingEnd([&] {
      // The first two reads succeed from the rewound start; the third finds 5 for its first target
      // and nothing for its second, which ends the run.
      for (int i = 0; i < 3; ++i) reader.read(targets);
    });
    closeUnit(DATA_UNIT);
    return std::make_pair(values, ending.report);
  };
  auto readWithReadUnit = [](const char* name) {
    openUnit(DATA_UNIT, name);
    std::vector<float> values = readPairs(DATA_UNIT, 2);
    rewindUnit(DATA_UNIT);
    std::vector<float> second = readPairs(DATA_UNIT, 2);
    values.insert(values.end(), second.begin(), second.end());
    rewindUnit(DATA_UNIT);
    Ending ending = runCatchingEnd([] { readPairs(DATA_UNIT, 3); });
    closeUnit(DATA_UNIT);
    return std::make_pair(values, ending.report);
  };
  const auto file = readWithReader("D.DAT");
  EXPECT_EQ(file.first, (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 4}));
  // The pairs hold both the values and the report, so this one comparison covers the successful
  // reads and the ending.
  EXPECT_EQ(file, readWithReadUnit("D.DAT"));
  EXPECT_EQ(file.second, "\r\nrun-time error F6501: READ(D.DAT)\r\n- end of file encountered\r\n");
  // Once the unit is closed it has no record source to offer.
  EXPECT_EQ(unitRecordSource(DATA_UNIT), nullptr);

  // The null device: its reads meet the end at once, by readUnit's path.
  Ending device = runCatchingEnd([] {
    openUnit(DATA_UNIT, "NUL");
    float value = 0;
    const FreeTarget target[] = {FreeTarget::real(value)};
    UnitReader(DATA_UNIT).read(target);
  });
  // The unit is closed between the two runs so that the direct read starts from a fresh
  // connection, as the reader's did.
  closeUnit(DATA_UNIT);
  Ending direct = runCatchingEnd([] {
    openUnit(DATA_UNIT, "NUL");
    float value = 0;
    const FreeTarget target[] = {FreeTarget::real(value)};
    readUnit(DATA_UNIT, target);
  });
  closeUnit(DATA_UNIT);
  // Without this check, two runs that both went on without ending could compare as equal.
  EXPECT_TRUE(device.ended);
  EXPECT_EQ(device.report, direct.report) << device.report;
}

TEST_F(TextUnitTest, BlankNameTakesTheNextArgument) {
  writeFile("A.DAT", "7 8\n");
  // The first entry is the program's own name, so the blank file name takes the second. Its blanks
  // are trimmed as for a name given directly, and the report shows "A.DAT".
  char* arguments[] = {const_cast<char*>("dftperiod"), const_cast<char*>("  A.DAT ")};
  setCommandArguments(2, arguments);
  openUnit(DATA_UNIT, std::string(12, ' '));
  EXPECT_EQ(readPairs(DATA_UNIT, 1), (std::vector<float>{7, 8}));
  Ending ending = runCatchingEnd([] { readPairs(DATA_UNIT, 1); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(A.DAT)\r\n- end of file encountered\r\n");
}

TEST_F(TextUnitTest, TooManyUnits) {
  // The loop connects as many units as are allowed, each to its own file, since a shared file
  // would be refused for another reason. Unit 99 has to lie above MAX_UNITS to count as one more.
  for (int unit = 1; unit <= MAX_UNITS; ++unit) openUnit(unit, "F" + std::to_string(unit));
  Ending ending = runCatchingEnd([] { openUnit(99, "ONE.MORE"); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6418: OPEN(ONE.MORE)\r\n- too many units connected\r\n");
}

TEST_F(TextUnitTest, OpenFailuresByCause) {
  // A FIFO is refused at once: nobody writes to it, so a read would wait for ever.
  ASSERT_EQ(::mkfifo("PIPE.DAT", 0666), 0);
  // A missing file would be created, but a missing directory is not, so the first case fails as a
  // path not found. The FIFO exists and is turned down for what it is.
  struct Case { const char* name; const char* report; };
  const Case cases[] = {
      {"no/such/dir.dat", "\r\nrun-time error F6416: OPEN(no/such/dir.dat)\r\n- file or path not found\r\n"},
      {"PIPE.DAT", "\r\nrun-time error F6412: OPEN(PIPE.DAT)\r\n- file request rejected by the system\r\n"},
  };
  for (const Case& c : cases) {
    Ending ending = runCatchingEnd([&] { openUnit(DATA_UNIT, c.name); });
    EXPECT_EQ(ending.report, c.report);
  }
}

TEST_F(TextUnitTest, FullDiskIsAWriteFailure) {
  openUnit(SPECTRUM_UNIT, "/dev/full");
  Ending ending = runCatchingEnd([] {
    // Records are gathered in a block before they reach the device, so one short record might not
    // fail until later. A hundred of 62 bytes, 6200 in all, force a write-out inside the loop, and
    // the report names WRITE.
    for (int i = 0; i < 100; ++i) writeUnitRecord(SPECTRUM_UNIT, std::string(60, 'x'));
  });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6422: WRITE(/dev/full)\r\n- no space left on device\r\n");
}

// A file system whose reads fail, to reach the read-error path.
class FailingReads final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Only the reads are replaced; the open still goes to the real file, so the failure appears at
  // the first read and not at the open.
  FileResult readBlock(int, unsigned char*, std::size_t) override { return {0, EIO}; }
};

// The real files, with a count of the bytes read from them.
class CountingReads final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  long bytesRead = 0;
  FileResult readBlock(int h, unsigned char* b, std::size_t s) override {
    FileResult result = ForwardingFileSystem::readBlock(h, b, s);
    bytesRead += result.count;
    return result;
  }
};

TEST_F(TextUnitTest, LongNulRunInsideTheTextIsLookedPastOnce) {
  // The rest of the first record, a megabyte of NUL, is skipped; every block
  // of it ends in the run, but the text after it was seen by the first look-ahead.
  const std::string bytes = "1 2 " + std::string(1 << 20, '\0') + "\r\n3 4\r\n";
  writeFile("D.DAT", bytes);
  // The counter wraps the file system in force before it is installed itself. It is declared
  // outside the inner scope because its total is read after the unit is closed.
  CountingReads counting(fileSystem());
  {
    InstalledFileSystem installed(counting);
    openUnit(DATA_UNIT, "D.DAT");
    EXPECT_EQ(readPairs(DATA_UNIT, 2), (std::vector<float>{1, 2, 3, 4}));
    closeUnit(DATA_UNIT);
  }
  // One look-ahead over the run and one ordinary read of the file come to about twice its size.
  // Looking ahead again from every block would make the total grow with the square of the run's
  // length and pass this bound.
  EXPECT_LT(counting.bytesRead, 3 * static_cast<long>(bytes.size()));
}

// A sparse file whose last records are followed by a gigabyte of hole: the
// look-ahead that finds the text's end passes over the hole unread, so the
// end of file comes at once instead of after a gigabyte of NUL bytes.
TEST_F(TextUnitTest, AHoleAtTheEndIsPassedOverUnread) {
  const std::string bytes = "1 2\r\n3 4\r\n";
  writeFile("D.DAT", bytes);
  const off_t size = off_t{1} << 30;
  // Extending the file stores no bytes: everything past the ten bytes of text reads as NUL.
  ASSERT_EQ(::truncate("D.DAT", size), 0);
  {
    const int descriptor = ::open("D.DAT", O_RDONLY);
    // A megabyte in is far beyond the text, so a file system that reports holes finds no data from
    // there on. One that gives a position instead would make the reader go through the whole
    // gigabyte, and the test is skipped.
    const bool told = !fileSystem().dataFrom(descriptor, 1 << 20).has_value();
    ::close(descriptor);
    if (!told) GTEST_SKIP() << "this file system does not tell its holes";
  }
  CountingReads counting(fileSystem());
  InstalledFileSystem installed(counting);
  openUnit(DATA_UNIT, "D.DAT");
  EXPECT_EQ(readPairs(DATA_UNIT, 2), (std::vector<float>{1, 2, 3, 4}));
  Ending ending = runCatchingEnd([] { readPairs(DATA_UNIT, 1); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(D.DAT)\r\n- end of file encountered\r\n");
  EXPECT_LT(counting.bytesRead, 1 << 20);
}

// A regular file whose NUL bytes go on for ever, stored rather than a hole,
// and a termination signal that comes while the look-ahead reads them.
class EndlessStoredNulFile final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  FileResult readBlock(int h, unsigned char* b, std::size_t s) override {
    // The first block has to be the real one, since it carries "1 2" and the start of the padding
    // that sets off the look-ahead.
    if (++reads_ == 1) return ForwardingFileSystem::readBlock(h, b, s);  // the text's first block
    if (reads_ == 100) ::raise(SIGTERM);
    std::fill(b, b + s, 0);
    return {static_cast<long>(s), 0};
  }
  // Giving back the position asked for says that data starts right there, so the look-ahead cannot
  // jump over the run and has to read it.
  std::optional<off_t> dataFrom(int, off_t position) override { return position; }  // no hole
  bool isRegular(int) override { return true; }

 private:
  int reads_ = 0;
};

// The look-ahead looks at signals before each read, as the block reads do:
// the signal ends the run as killed by it, however long the run of padding.
TEST_F(TextUnitTest, ASignalEndsTheLookAheadOverPadding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A whole first block that ends in padding sends the reader looking ahead.
  writeFile("D.DAT", "1 2\r\n" + std::string(UNIT_BLOCK_SIZE, '\0'));
  // The statement runs in a child process, so the handlers and the substitute file system do not
  // reach the other tests. Arriving at _Exit(0) would be a normal exit and not a death by SIGTERM,
  // and would fail the expectation.
  EXPECT_EXIT(
      {
        installInterruptionHandlers();
        EndlessStoredNulFile endless(fileSystem());
        InstalledFileSystem installed(endless);
        openUnit(DATA_UNIT, "D.DAT");
        readPairs(DATA_UNIT, 1);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// No file exists; the opens asked for are recorded.
class NoFiles final : public FileSystem {
 public:
  // Two lists keep apart the open that may create a file and the one that may not, so a test can
  // tell which was asked for.
  std::vector<std::string> creatingOpens, existingOpens;
  FileResult open(const std::string& n, FileAccess&, bool&) override {
    creatingOpens.push_back(n);
    return {0, EROFS};
  }
  FileResult openExisting(const std::string& n, FileAccess&) override {
    existingOpens.push_back(n);
    return {0, ENOENT};
  }
  FileResult readBlock(int, unsigned char*, std::size_t) override { return {0, EIO}; }
  FileResult writeBlock(int, const unsigned char*, std::size_t) override { return {0, EIO}; }
  FileResult seek(int, off_t) override { return {}; }
  FileResult cut(int, off_t) override { return {}; }
  void close(int) override {}
  std::optional<FileIdentity> identity(const std::string&) override { return std::nullopt; }
  std::optional<FileIdentity> identity(int) override { return std::nullopt; }
  bool isRegular(int) override { return false; }
};

TEST_F(TextUnitTest, MissingDeviceIsNotCreated) {
  struct Case { const char* name; const char* shown; };
  const Case cases[] = {{"PRN", "PRN"}, {"lpt1.out", "lpt1"}, {"COM1", "COM1"}, {"AUX.DAT", "AUX"}};
  for (const Case& c : cases) {
    NoFiles noFiles;
    InstalledFileSystem installed(noFiles);
    Ending ending = runCatchingEnd([&] { openUnit(SPECTRUM_UNIT, c.name); });
    // The expected name has lost its extension but kept its case: "lpt1.out" is reported as
    // "lpt1".
    EXPECT_EQ(ending.report, "\r\nrun-time error F6416: OPEN(" + std::string(c.shown) + ")\r\n- file or path not found\r\n")
        << c.name;
    // The message calls front() on the list, which is valid because the streamed part is evaluated
    // only when the expectation fails, that is, when the list has an entry.
    EXPECT_TRUE(noFiles.creatingOpens.empty()) << c.name << " opened as " << noFiles.creatingOpens.front();
    EXPECT_EQ(noFiles.existingOpens.size(), 1u) << c.name;
  }
}

// A device that yields NUL bytes without end, like /dev/zero; after a
// megabyte it reports a read error, so that a reader that never stops shows.
class EndlessNulDevice final : public FileSystem {
 public:
  FileResult open(const std::string&, FileAccess& a, bool& c) override {
    a = FileAccess::ReadWrite;
    c = false;
    // A real descriptor is opened so that close has something valid to release; the bytes
    // themselves come from readBlock.
    return {::open("/dev/null", O_RDONLY), 0};
  }
  FileResult readBlock(int, unsigned char* b, std::size_t s) override {
    // The limit is checked before a block is served. A reader that goes on past it gets EIO and
    // ends with a different report from the one the test expects.
    if (served_ >= (1 << 20)) return {0, EIO};
    std::fill(b, b + s, 0);
    served_ += static_cast<long>(s);
    return {static_cast<long>(s), 0};
  }
  FileResult writeBlock(int, const unsigned char*, std::size_t s) override { return {static_cast<long>(s), 0}; }
  FileResult seek(int, off_t) override { return {0, ESPIPE}; }
  FileResult cut(int, off_t) override { return {}; }
  void close(int h) override { ::close(h); }
  std::optional<FileIdentity> identity(const std::string&) override { return std::nullopt; }
  std::optional<FileIdentity> identity(int) override { return std::nullopt; }
  bool isRegular(int) override { return false; }

 private:
  long served_ = 0;
};

TEST_F(TextUnitTest, EndlessNulDeviceGivesAValueTooLong) {
  EndlessNulDevice device;
  InstalledFileSystem installed(device);
  Ending ending = runCatchingEnd([] {
    openUnit(DATA_UNIT, "/dev/zero");
    readPairs(DATA_UNIT, 1);
  });
  // The NULs are taken as the text of a value that never ends, so the reader must give up at some
  // length. Invalid real, and not a read error, shows that it did so before the device's megabyte
  // ran out.
  EXPECT_EQ(ending.report, "\r\nrun-time error F6103: READ(/dev/zero)\r\n- invalid real\r\n");
}

TEST_F(TextUnitTest, ReadErrorIsReported) {
  writeFile("D.DAT", "1 2\n");
  FailingReads failing(fileSystem());
  InstalledFileSystem installed(failing);
  Ending ending = runCatchingEnd([] {
    openUnit(DATA_UNIT, "D.DAT");
    readPairs(DATA_UNIT, 1);
  });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6500: READ(D.DAT)\r\n- error while reading\r\n");
}

// The real files, but a file takes only `room` bytes more; past that a write
// stops part-way with EFBIG, as under a file size limit.
class LimitedRoom final : public ForwardingFileSystem {
 public:
  LimitedRoom(FileSystem& real, long room) : ForwardingFileSystem(real), room_(room) {}
  FileResult writeBlock(int h, const unsigned char* b, std::size_t s) override {
    // A write that does not fit is still passed on for the part that does. The result then carries
    // both a byte count and EFBIG, so the caller can tell how much reached the file. Once the room
    // is used up, a write passes on zero bytes and fails.
    const long taken = std::min(room_, static_cast<long>(s));
    FileResult result = ForwardingFileSystem::writeBlock(h, b, static_cast<std::size_t>(taken));
    room_ -= result.count;
    if (result.error == 0 && result.count < static_cast<long>(s)) result.error = EFBIG;
    return result;
  }

 private:
  long room_;
};

// Wherever the write-out stops, the file keeps the whole records that reached
// it and nothing of the record the write cut.
TEST_F(TextUnitTest, AFailedWriteLeavesOnlyWholeRecords) {
  // The step after the records decides which statement pushes out the last, partly filled block,
  // and so which statement the report names.
  enum class Then { Nothing, Rewind, Close };
  struct Case { const char* name; long room; int records; std::size_t length; Then then; const char* report; std::size_t kept; };
  // In the first case 24 records of 62 bytes end at 1488, and the room of 1500 stops 12 bytes into
  // record 25. In the last case 16 records of 64 bytes end at 1024, so the 10 bytes of room beyond
  // belong to record 17 and must be removed. Three records of 62 with room for 100 leave one
  // whole.
  const Case cases[] = {
      {"a full block, inside record 25", 1500, 40, 60, Then::Nothing, "F6422: WRITE(S.DAT)", 24 * 62},
      {"the last block, at the close", 100, 3, 60, Then::Close, "F6422: CLOSE(S.DAT)", 62},
      {"the last block, at a rewind", 100, 3, 60, Then::Rewind, "F6422: REWIND(S.DAT)", 62},
      {"a record longer than the block", 2000, 1, 3000, Then::Nothing, "F6422: WRITE(S.DAT)", 0},
      {"a full block that ends one record exactly", 1024 + 10, 34, 62, Then::Nothing, "F6422: WRITE(S.DAT)", 16 * 64},
  };
  for (const Case& c : cases) {
    // With 8000 older bytes in place, the comparison also fails if any of the former content
    // remains behind the records kept.
    writeFile("S.DAT", std::string(8000, 'o'));  // an older, longer file
    LimitedRoom limited(fileSystem(), c.room);
    InstalledFileSystem installed(limited);
    Ending ending = runCatchingEnd([&] {
      openUnit(SPECTRUM_UNIT, "S.DAT");
      for (int i = 0; i < c.records; ++i) writeUnitRecord(SPECTRUM_UNIT, std::string(c.length, 'r'));
      if (c.then == Then::Rewind) rewindUnit(SPECTRUM_UNIT);
      if (c.then == Then::Close) closeUnit(SPECTRUM_UNIT);
    });
    EXPECT_EQ(ending.report, "\r\nrun-time error " + std::string(c.report) + "\r\n- no space left on device\r\n") << c.name;
    const std::string record = std::string(c.length, 'r') + "\r\n";
    // Whole records are added until the expected size is reached; where nothing is kept the text
    // stays empty, and so must the file.
    std::string whole;
    while (whole.size() < c.kept) whole += record;
    EXPECT_EQ(readFile("S.DAT"), whole) << c.name;
  }
}

TEST_F(TextUnitTest, ReadOrWriteOfAUnitNotConnectedIsAFailure) {
  // The target is needed only to form the statement, as the read fails before any value is
  // delivered. With no file name to show, the reports give the unit's number.
  float value = 0;
  const FreeTarget target[] = {FreeTarget::real(value)};
  struct Case { std::function<void()> statement; const char* report; };
  const Case cases[] = {
      {[] { writeUnitRecord(7, " x"); }, "\r\nrun-time error F6412: WRITE(7)\r\n- file request rejected by the system\r\n"},
      {[&] { readUnit(PHASE_UNIT, target); }, "\r\nrun-time error F6412: READ(3)\r\n- file request rejected by the system\r\n"},
  };
  for (const Case& c : cases) {
    Ending ending = runCatchingEnd(c.statement);
    EXPECT_EQ(ending.status, EXIT_STATEMENT_FAILURE);
    EXPECT_EQ(ending.report, c.report);
  }
  // Rewinding or closing one is no statement failure.
  Ending ending = runCatchingEnd([] {
    rewindUnit(7);
    closeUnit(7);
  });
  EXPECT_FALSE(ending.ended);
}

}  // namespace
}  // namespace dft
