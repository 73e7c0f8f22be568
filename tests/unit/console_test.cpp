/*
 * Drives a Console through temporary files in place of the keyboard and screen, and checks the
 * exact bytes it writes and the values it reads. PipedConsole holds the prepared input and reads
 * the output back. The cases cover carriage control, text and integer reads, the ways input can
 * end, and the line ends written at the close. Reads that must end the run go through
 * runCatchingEnd, while the console stays usable for looking at its output afterwards.
 */
#include "recordio/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "run_end.h"

namespace dft {
namespace {

using testing::Ending;
using testing::runCatchingEnd;

// A console whose standard input is a file of given bytes and whose standard
// output is a file read back afterwards (both "not terminals").
class PipedConsole {
 public:
  /// `sharedTerminal`: arranged as when input and output are one terminal.
  explicit PipedConsole(const std::string& input, bool sharedTerminal = false) {
    // mkstemp writes the chosen name over the X's, so these must be writable arrays and not
    // pointers to literals.
    char inName[] = "/tmp/dft-console-in-XXXXXX";
    char outName[] = "/tmp/dft-console-out-XXXXXX";
    inFd_ = ::mkstemp(inName);
    outFd_ = ::mkstemp(outName);
    ::unlink(inName);
    ::unlink(outName);
    // Writing leaves the file offset at the end; without the seek back to 0 the console's first
    // read would find no input.
    EXPECT_EQ(::write(inFd_, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::lseek(inFd_, 0, SEEK_SET);
    console_ = new Console(inFd_, outFd_, sharedTerminal, sharedTerminal, false);
  }
  // The console goes first, while the descriptors it was given are still open.
  ~PipedConsole() {
    delete console_;
    ::close(inFd_);
    ::close(outFd_);
  }
  Console& operator*() { return *console_; }
  Console* operator->() { return console_; }
  // The offset belongs to the open file, which the console writes through as well. Reading to the
  // end puts it back behind the last byte, so later writes still append.
  std::string output() const {
    std::string bytes;
    char chunk[4096];
    ::lseek(outFd_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(outFd_, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int inFd_, outFd_;
  Console* console_;
};

// The line end comes before a record, not after it, so the last record leaves its line open. A
// blank starts a new line, 0 puts an empty line between, 1 adds a form feed, and + returns to the
// start of the same line. Other characters act as a blank and are not printed. At the very start
// there is no line to end, so "0A" gives one line end and "0B" after it gives two. An empty record
// still opens a line.
TEST(ConsoleRecords, CarriageControlByFirstCharacterAndLineState) {
  struct Case { const char* first; const char* second; const char* expected; };
  const Case cases[] = {
      {" A", " B", "A\r\nB"},
      {"0A", "0B", "\r\nA\r\n\r\nB"},
      {" A", "1B", "A\r\n\f\b \rB"},
      {" A", "+B", "A\rB"},
      {"xA", "yB", "A\r\nB"},
      {"", " B", "\r\nB"},
  };
  for (const Case& c : cases) {
    PipedConsole console("");
    console->writeRecord(c.first);
    console->writeRecord(c.second);
    EXPECT_EQ(console.output(), c.expected) << c.first << "|" << c.second;
  }
}

TEST(ConsoleRecords, LongRecordsArriveUnbroken) {
  PipedConsole console("");
  std::string record = " " + std::string(300, 'z');
  console->writeRecord(record);
  EXPECT_EQ(console.output(), std::string(300, 'z'));
}

// writeText prints its first character, where writeRecord would take it as carriage control; the
// second text is therefore a visible blank on a new line.
TEST(ConsoleRecords, TextsAreFreeFormRecordsAndUtf8OnlyWhenAsked) {
  PipedConsole console("");
  // The literal is split after \x9A because the E that follows is a hexadecimal digit and would be
  // taken into the escape.
  console->writeText("INDICAR EL N\xA7 DE FREQ\x9A" "ENCIES");
  console->writeText(" ");
  EXPECT_EQ(console.output(), "INDICAR EL N\xA7 DE FREQ\x9A" "ENCIES\r\n ");
}

// Leading blanks count towards the field, so " S" read at length 1 gives a blank, not the S. The
// line end, CR LF or LF, is not part of the field, and a last line without one is still accepted.
TEST(ConsoleReads, TextFieldsAreCutAndPadded) {
  struct Case { const char* line; int length; const char* field; };
  const Case cases[] = {
      {"\n", 12, "            "},
      {"ESPECTRE.DATXYZ\n", 12, "ESPECTRE.DAT"},
      {"  A.DAT\r\n", 12, "  A.DAT     "},
      {" S\n", 1, " "},
      {"si\n", 1, "s"},
      {"ESTEL.DAT", 12, "ESTEL.DAT   "},
  };
  for (const Case& c : cases) {
    PipedConsole console(c.line);
    EXPECT_EQ(console->readText(c.length), c.field) << c.line;
  }
}

// The first read takes five characters and drops " line" with the rest. The next takes 200 and
// drops 300, and the third passes over an empty and a blank line to reach 45.
TEST(ConsoleReads, EachReadStartsAfterTheLineOfThePrevious) {
  PipedConsole console("first line\r\n200 300\n\n  \n45\nlast\n");
  EXPECT_EQ(console->readText(5), "first");
  std::int32_t count = 0;
  console->readInteger(count);
  EXPECT_EQ(count, 200);  // the second number goes with the rest of its line
  console->readInteger(count);
  EXPECT_EQ(count, 45);  // empty and blank lines supply no value
  EXPECT_EQ(console->readText(4), "last");
}

TEST(ConsoleReads, SlashKeepsTheCount) {
  PipedConsole console("/\n");
  std::int32_t count = 17;
  console->readInteger(count);
  EXPECT_EQ(count, 17);
}

// The leading blanks alone supply no value, so the read has to carry on until it meets the number
// behind them.
TEST(ConsoleReads, LongPipedLinesGoOnInTheNextRequest) {
  PipedConsole console(std::string(200, ' ') + "123\n");
  std::int32_t count = 0;
  console->readInteger(count);
  EXPECT_EQ(count, 123);
}

// A Ctrl-Z ends the input even with text before it on the same line: ABC is not returned.
TEST(ConsoleReads, EndsOfInput) {
  // The input is a std::string because one case contains NUL bytes, which would cut a C string
  // short.
  struct Case { const char* name; std::string input; };
  const Case cases[] = {
      {"empty input", ""},
      {"ctrl-z line", "\x1a\r\n"},
      {"ctrl-z with lf", "\x1a\n"},
      {"text before ctrl-z", "ABC\x1a\r\n"},
      {"trailing ctrl-z and nul", std::string("\x1a\0\0", 3)},
  };
  for (const Case& c : cases) {
    PipedConsole console(c.input);
    Ending ending = runCatchingEnd([&] { console->readText(12); });
    EXPECT_EQ(ending.status, EXIT_STATEMENT_FAILURE) << c.name;
    EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n") << c.name;
  }
}

TEST(ConsoleReads, LinesBeforeACtrlZLineAreStillRead) {
  PipedConsole console("ESTEL.DAT\r\n\x1a\r\n");
  EXPECT_EQ(console->readText(12), "ESTEL.DAT   ");
  Ending ending = runCatchingEnd([&] { console->readText(12); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
}

// The point is refused; the read does not stop at it and accept 200.
TEST(ConsoleReads, MalformedCountIsAnInvalidInteger) {
  PipedConsole console("200.0\n");
  std::int32_t count = 0;
  Ending ending = runCatchingEnd([&] { console->readInteger(count); });
  EXPECT_EQ(ending.report, "\r\nrun-time error F6101: READ(CON)\r\n- invalid integer\r\n");
}

// On a shared terminal the read ends the prompt's line (CR LF); a line that
// supplies no value has been ended by the user's Enter, so an ending after it
// adds no line end, while one during the read adds one.
TEST(ConsoleEnd, SharedTerminalLineAfterACountThatFails) {
  struct Case { const char* input; const char* output; };
  const Case cases[] = {
      {"", "NUMERO DE DADES?\r\n\r\n"},
      {"\n", "NUMERO DE DADES?\r\n"},
      {"  \n\n", "NUMERO DE DADES?\r\n"},
  };
  for (const Case& c : cases) {
    PipedConsole console(c.input, true);
    console->writeText("NUMERO DE DADES?");
    std::int32_t count = 0;
    Ending ending = runCatchingEnd([&] { console->readInteger(count); });
    EXPECT_EQ(ending.report, "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
    console->finishConsole();
    // PrintToString shows the line feeds of the input as escapes, so a failing case can be told
    // from the others.
    EXPECT_EQ(console.output(), c.output) << ::testing::PrintToString(c.input);
  }
}

// The output ends with two line ends although three closing calls are made, so repeating the
// finish does not keep adding lines.
TEST(ConsoleEnd, SeparateChannelsLeaveTheLineOpenUntilTheEnd) {
  PipedConsole console("N\n");
  console->writeText("VOL TRACTAR UN ALTRE ARXIU (S/N)?");
  console->readText(1);
  console->endOpenLine();
  console->finishConsole();
  console->finishConsole();
  EXPECT_EQ(console.output(), "VOL TRACTAR UN ALTRE ARXIU (S/N)?\r\n\r\n");
}

}  // namespace
}  // namespace dft
