#include "recordio/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recordio/end_padding.h"
#include "recordio/field_formatter.h"
#include "recordio/free_form_reader.h"
#include "runtime/interruption.h"
#include "runtime/run_failure.h"
#include "runtime/system_failure.h"
#include "runtime/terminal.h"

namespace dft {
namespace {

constexpr std::string_view CRLF = "\r\n";
constexpr int NAME_LINE_CHARACTERS = 79;

// The line-advance bytes ahead of a record, by its first character.
std::string_view carriageControl(char first, bool lineOpen) {
  switch (first) {
    case '0': return lineOpen ? "\r\n\r\n" : "\r\n";
    case '1': return "\r\n\f\b \r";
    case '+': return "\r";
    default: return lineOpen ? "\r\n" : "";
  }
}

// The program's texts hold three code page 437 letters; a UTF-8 terminal
// shows them only when they are sent in UTF-8.
std::string toUtf8(std::string_view cp437) {
  std::string text;
  for (char c : cp437) {
    switch (static_cast<unsigned char>(c)) {
      case 0x80: text += "\xC3\x87"; break;  // C cedilla
      case 0x9A: text += "\xC3\x9C"; break;  // U diaeresis
      case 0xA7: text += "\xC2\xBA"; break;  // masculine ordinal
      default: text += c;
    }
  }
  return text;
}

}  // namespace

ConsoleChannel::ConsoleChannel(int inputFd, int outputFd, bool inputIsTerminal, std::string unitName)
    : inputFd_(inputFd), outputFd_(outputFd), inputIsTerminal_(inputIsTerminal), unitName_(std::move(unitName)) {
  dropInput();
}

void ConsoleChannel::writeBytes(const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = ::write(outputFd_, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      pollInterruption();  // a terminal that hung up fails writes with its SIGHUP
      if (std::optional<FailureNumber> failure = writeFailure(errno)) failStatement(StatementKind::Write, *failure, unitName_);
    }
    if (written <= 0) return;  // a write that stops short for another reason goes unreported
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void ConsoleChannel::writeRecord(std::string_view record) {
  if (record.empty()) record = " ";
  // The first part carries the carriage control; a record longer than the
  // 132-byte buffer goes on in further parts with nothing between them.
  std::string_view part = record.substr(0, CONSOLE_RECORD_SIZE);
  std::string_view advance = carriageControl(part.front(), lineOpen_);
  if (!advance.empty()) writeBytes(advance.data(), advance.size());
  if (part.size() > 1) writeBytes(part.data() + 1, part.size() - 1);
  for (std::size_t at = part.size(); at < record.size(); at += CONSOLE_RECORD_SIZE) {
    std::string_view next = record.substr(at, CONSOLE_RECORD_SIZE);
    writeBytes(next.data(), next.size());
  }
  lineOpen_ = true;
}

void ConsoleChannel::endOpenLine() {
  if (lineOpen_) writeBytes(CRLF.data(), CRLF.size());
}

void ConsoleChannel::closeOpenLine() {
  if (!lineOpen_) return;
  lineOpen_ = false;
  writeIgnoringFailure(outputFd_, CRLF);
}

// One read request of up to 132 bytes becomes the bytes of one or more lines.
// The wait for input wakes for a termination signal, which ends the run here.
void ConsoleChannel::readLine() {
  ssize_t count;
  while (true) {
    awaitInput(inputFd_);
    pollInterruption();
    count = ::read(inputFd_, buffer_, CONSOLE_RECORD_SIZE);
    if (count > 0) break;
    // A hung-up terminal gives no bytes or EIO with its SIGHUP: the signal wins.
    pollInterruption();
    if (count == 0 || errno != EINTR) break;
  }
  if (count == 0) failStatement(StatementKind::Read, FailureNumber::EndOfFile, unitName_);
  if (count < 0) failStatement(StatementKind::Read, FailureNumber::ReadError, unitName_);

  // 1. A padding run of Ctrl-Z and NUL at the end is not taken; a file meets
  //    it again at the next request, which then yields nothing: the end of the input.
  std::size_t taken = unpaddedLength(buffer_, static_cast<std::size_t>(count));
  if (taken < static_cast<std::size_t>(count)) {
    ::lseek(inputFd_, -static_cast<off_t>(count - taken), SEEK_CUR);
    if (taken == 0) failStatement(StatementKind::Read, FailureNumber::EndOfFile, unitName_);
  }
  // 2. Every line ends with a line end; a full terminal line without one is too long.
  if (buffer_[taken - 1] != '\n') {
    if (taken < static_cast<std::size_t>(CONSOLE_RECORD_SIZE)) {
      buffer_[taken++] = '\n';
    } else if (inputIsTerminal_) {
      failStatement(StatementKind::Read, FailureNumber::LineTooLong, unitName_);
    }
  }
  lineEnd_ = buffer_ + taken;
  setWindow(buffer_, buffer_);
}

// Hands out the buffered bytes one line at a time, so that a line of Ctrl-Z
// is the end of the input when the reader reaches it, not before.
unsigned char ConsoleChannel::refill() {
  const unsigned char* from = windowEnd();
  // A value read went past a whole line of its own (one without a value):
  // that line has been ended as a read ends it.
  if (readingValues_ && from > buffer_ && from[-1] == '\n') lineOpen_ = false;
  if (from >= lineEnd_) {
    readLine();
    from = buffer_;
  }
  const unsigned char* lf = static_cast<const unsigned char*>(std::memchr(from, '\n', lineEnd_ - from));
  const unsigned char* to = lf ? lf + 1 : lineEnd_;
  if (lf != nullptr) {
    // A line that ends with Ctrl-Z (then CR LF, or the LF of this system) is the end of input.
    const unsigned char* last = lf;
    if (last > from && last[-1] == '\r') --last;
    if (last > from && last[-1] == CTRL_Z) failStatement(StatementKind::Read, FailureNumber::EndOfFile, unitName_);
  }
  setWindow(from, to);
  return nextByte();
}

void ConsoleChannel::dropInput() {
  lineEnd_ = buffer_;
  setWindow(buffer_, buffer_);
}

void ConsoleChannel::startRead(bool sharedWithOutput) {
  readingValues_ = false;  // none is under way, also after one that ended the run in a test
  if (sharedWithOutput && lineOpen_) {
    writeBytes(CRLF.data(), CRLF.size());
    dropInput();
  }
}

int ConsoleChannel::peekByte() {
  unsigned char byte = nextByte();
  setCursor(cursor() - 1);
  return byte;
}

std::string ConsoleChannel::takeField(int length) {
  std::string field;
  while (static_cast<int>(field.size()) < length) {
    int byte = peekByte();
    if (byte == '\r' || byte == '\n') break;
    field += static_cast<char>(nextByte());
  }
  return field;
}

void ConsoleChannel::endRead() {
  // On a terminal the line holds nothing more than what is left up to its
  // LF; on a pipe or file the next line may already be in the buffer.
  skipRecord();
  lineOpen_ = false;
}

Console::Console(int inputFd, int outputFd, bool inputIsTerminal, bool outputIsTerminal, bool utf8Texts)
    : outputChannel_(inputFd, outputFd, inputIsTerminal, "CON"),
      inputChannel_(inputFd, outputFd, inputIsTerminal, "CON"),
      utf8Texts_(utf8Texts) {
  bool sharedChannel = inputIsTerminal && outputIsTerminal;
  output_ = &outputChannel_;
  input_ = sharedChannel ? &outputChannel_ : &inputChannel_;
}

void Console::writeText(std::string_view text) {
  for (const std::string& record : freeRecord({text})) {
    output_->writeRecord(utf8Texts_ ? toUtf8(record) : record);
  }
}

void Console::writeRecord(std::string_view record) { output_->writeRecord(record); }

std::string Console::readText(int length) {
  input_->startRead(shared());
  std::string field = input_->takeField(length);
  input_->endRead();
  field.resize(static_cast<std::size_t>(length), ' ');
  return field;
}

void ConsoleChannel::readValues(std::span<const FreeTarget> targets, bool sharedWithOutput) {
  startRead(sharedWithOutput);
  // The reader finishes the last value's line itself.
  readingValues_ = true;
  readFreeForm(*this, targets);
  readingValues_ = false;
  lineOpen_ = false;
}

void Console::readInteger(std::int32_t& count) {
  FreeTarget target = FreeTarget::integer(count);
  readValues(std::span<const FreeTarget>(&target, 1));
}

void Console::readValues(std::span<const FreeTarget> targets) { input_->readValues(targets, shared()); }

std::string Console::readNameLine() {
  std::string name = input_->takeField(NAME_LINE_CHARACTERS);
  input_->skipRecord();
  return name;
}

void Console::writeRaw(std::string_view bytes) { output_->writeRaw(bytes); }
void Console::endOpenLine() { output_->endOpenLine(); }
void Console::finishConsole() { output_->closeOpenLine(); }

Console& console() {
  static Console theConsole(STDIN_FILENO, STDOUT_FILENO, isTerminal(STDIN_FILENO), isTerminal(STDOUT_FILENO),
                            terminalWantsUtf8(STDOUT_FILENO));
  return theConsole;
}

void writeText(std::string_view text) { console().writeText(text); }
void writeRecord(std::string_view record) { console().writeRecord(record); }
std::string readText(int length) { return console().readText(length); }
void readInteger(std::int32_t& count) { console().readInteger(count); }
void endOpenLine() { console().endOpenLine(); }
void finishConsole() { console().finishConsole(); }

void stopRun() {
  endOpenLine();
  writeIgnoringFailure(STDOUT_FILENO, "Stop - Program terminated.\r\n");
  exitRun(EXIT_STOP);
}

}  // namespace dft
