/*
 * Checks what a failing statement leaves behind: its report, its exit status and the state of the
 * units. Each failure is raised inside runCatchingEnd, which lets the exit sequence run and hands
 * back an Ending to compare, so the test process itself goes on. The tests that open units work in
 * a scratch directory and read the files back only after the ending, since it is the ending that
 * closes them.
 */
#include "runtime/run_failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "recordio/text_unit.h"
#include "run_end.h"
#include "scratch_dir.h"

namespace dft {
namespace {

using testing::Ending;
using testing::runCatchingEnd;

TEST(RunFailure, ReportFramesAndStatuses) {
  struct Case { std::function<void()> fail; const char* report; int status; };
  const Case cases[] = {
      {[] { failStatement(StatementKind::Read, FailureNumber::EndOfFile, "DADES.DAT"); },
       "\r\nrun-time error F6501: READ(DADES.DAT)\r\n- end of file encountered\r\n", EXIT_STATEMENT_FAILURE},
      {[] { failStatement(StatementKind::Rewind, FailureNumber::RewindDevice, "CON"); },
       "\r\nrun-time error F6403: REWIND(CON)\r\n- a device cannot be rewound\r\n", EXIT_STATEMENT_FAILURE},
      {[] { failArithmetic(ArithmeticFault::Invalid); },
       "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n", EXIT_FP_INVALID},
      {[] { failArithmetic(ArithmeticFault::DivideByZero); },
       "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n", EXIT_FP_DIVIDE_BY_ZERO},
      {[] { failArithmetic(ArithmeticFault::Overflow); },
       "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n", EXIT_FP_OVERFLOW},
      {[] { failFunction("log10", FunctionErrorKind::Sing); }, "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n",
       EXIT_FUNCTION_ERROR},
      {[] { failFunction("cos", FunctionErrorKind::TotalLoss); }, "\r\nrun-time error M6205: MATH\r\n- cos: TLOSS error\r\n",
       EXIT_FUNCTION_ERROR},
      {[] { failMemory(); }, "\r\nrun-time error F6700: MEMORY\r\n- not enough memory\r\n", EXIT_STATEMENT_FAILURE},
  };
  for (const Case& c : cases) {
    Ending ending = runCatchingEnd(c.fail);
    // The whole report is compared, so text carried over from the case before would fail this one.
    EXPECT_EQ(ending.report, c.report);
    EXPECT_EQ(ending.status, c.status);
  }
}

TEST(RunFailure, EveryFailureNumberHasItsOwnReason) {
  const FailureNumber numbers[] = {
      FailureNumber::EndOfFile,      FailureNumber::ReadError,       FailureNumber::LineTooLong,
      FailureNumber::RepeatInRepeat, FailureNumber::RepeatBelowOne,  FailureNumber::TextForNumber,
      FailureNumber::IntegerOverflow, FailureNumber::InvalidInteger, FailureNumber::SecondRadixMark,
      FailureNumber::RadixOutOfRange, FailureNumber::SecondPoint,    FailureNumber::InvalidReal,
      FailureNumber::RealOutOfRange, FailureNumber::AccessRefused,   FailureNumber::FileNotFound,
      FailureNumber::NoFreeFile,     FailureNumber::InvalidRequest,  FailureNumber::NameConnected,
      FailureNumber::TooManyUnits,   FailureNumber::DiskFull,        FailureNumber::WriteRefused,
      FailureNumber::RewindDevice,
  };
  // Equal reasons collapse into one entry, so the 22 numbers listed must leave 22 entries. The set
  // holds views, not copies: the texts must outlive it. The list is kept by hand, and a new
  // failure number is checked only once it is added there.
  std::set<std::string_view> reasons;
  for (FailureNumber number : numbers) {
    EXPECT_FALSE(failureReason(number).empty());
    reasons.insert(failureReason(number));
  }
  EXPECT_EQ(reasons.size(), std::size(numbers));
}

class ExitSequenceTest : public testing::ScratchDirTest {};

TEST_F(ExitSequenceTest, ClosesEveryUnitWithItsBufferedRecords) {
  Ending ending = runCatchingEnd([] {
    openUnit(SPECTRUM_UNIT, "S.DAT");
    writeUnitRecord(SPECTRUM_UNIT, " kept");
    openUnit(PHASE_UNIT, "EMPTY.DAT");
    // Nothing in this statement closes the two units; that is left to the ending this failure
    // starts.
    failArithmetic(ArithmeticFault::Overflow);
  });
  EXPECT_EQ(ending.status, EXIT_FP_OVERFLOW);
  EXPECT_EQ(readFile("S.DAT"), " kept\r\n");
  EXPECT_EQ(readFile("EMPTY.DAT"), "");
  EXPECT_EQ(unitRecordSource(SPECTRUM_UNIT), nullptr);  // disconnected
}

TEST_F(ExitSequenceTest, AFailedCloseIsReportedAndTheSequenceGoesOn) {
  Ending ending = runCatchingEnd([] {
    // On Linux /dev/full opens like an ordinary file but answers writes with "no space left", so
    // the short record is accepted into the buffer and the failure appears when the unit is
    // closed.
    openUnit(SPECTRUM_UNIT, "/dev/full");
    writeUnitRecord(SPECTRUM_UNIT, " lost");
    openUnit(PHASE_UNIT, "P.DAT");
    writeUnitRecord(PHASE_UNIT, " kept");
    failArithmetic(ArithmeticFault::Invalid);
  });
  // The status stays that of the failure that began the ending; the failed close adds a second
  // report after the first but does not replace the status.
  EXPECT_EQ(ending.status, EXIT_FP_INVALID);
  EXPECT_EQ(ending.report,
            "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n"
            "\r\nrun-time error F6422: CLOSE(/dev/full)\r\n- no space left on device\r\n");
  EXPECT_EQ(readFile("P.DAT"), " kept\r\n");
}

}  // namespace
}  // namespace dft
