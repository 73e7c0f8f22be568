// The program's terminal: output records whose first character controls the
// line advance, and answer lines read from standard input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "recordio/free_form_reader.h"
#include "recordio/record_source.h"

namespace dft {

/// Bytes of one terminal transfer: a longer record goes out in parts of this
/// size, and a terminal line that fills a read request without LF is LineTooLong.
inline constexpr int CONSOLE_RECORD_SIZE = 132;

/// One direction of the terminal, or both when input and output share it; also
/// a device unit's own channel ("ERR", "COM1"). Writes records with carriage
/// control; as a RecordSource it hands out the bytes of answer lines, reading a
/// new line when the last one is used up. It remembers whether its output line
/// is open: a record was written and no line advance or read has ended it.
class ConsoleChannel : public RecordSource {
 public:
  /// `unitName` names the channel in failure reports ("CON", "ERR", ...).
  ConsoleChannel(int inputFd, int outputFd, bool inputIsTerminal, std::string unitName);

  /// Writes one record: carriage-control bytes for its first character, then
  /// the rest. Records longer than 132 bytes go out in parts, unbroken. A
  /// full device or refused access fails (6422, 6421); a reader that went
  /// away is not reported.
  void writeRecord(std::string_view record);

  /// Before a read: ends an open line (CR LF) when this channel also writes.
  void startRead(bool sharedWithOutput);
  /// After a read: the rest of the line is skipped through its LF and the
  /// line counts as ended (the user's Enter ended it on the screen).
  void endRead();

  /// A read statement of free-form values on this channel alone. Every line
  /// that supplies no value is ended as a read ends it.
  void readValues(std::span<const FreeTarget> targets, bool sharedWithOutput);

  /// Takes characters up to `length` or the line end; the rest stays for endRead.
  std::string takeField(int length);

  /// Bytes straight to the output, outside the record logic (the blank-name prompt).
  void writeRaw(std::string_view bytes) { writeBytes(bytes.data(), bytes.size()); }
  /// endOpenLine: CR LF when the line is open, and the line stays marked open,
  /// so the next record still begins with its own line advance.
  void endOpenLine();
  /// closeOpenLine: CR LF when the line is open, and the line is marked ended;
  /// failures of this last write are ignored (the run is ending).
  void closeOpenLine();

  std::string_view sourceName() const override { return unitName_; }

 protected:
  unsigned char refill() override;

 private:
  void writeBytes(const char* bytes, std::size_t count);
  void readLine();
  int peekByte();
  /// Marks the input empty: the next byte comes from a new line.
  void dropInput();

  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_;
  std::string unitName_;
  bool lineOpen_ = false;
  bool readingValues_ = false;  // inside readValues: a line the reader passes has ended
  // The last read request, with room for the LF added to a short line.
  unsigned char buffer_[CONSOLE_RECORD_SIZE + 1];
  const unsigned char* lineEnd_ = buffer_;  // end of the bytes of the last request
};

/// The terminal of the run, arranged once at start-up: one shared channel when
/// standard input and output are both terminals, two channels otherwise.
class Console {
 public:
  Console(int inputFd, int outputFd, bool inputIsTerminal, bool outputIsTerminal, bool utf8Texts);

  /// The program's own text as one free-form record: writeText("NUMERO DE DADES?")
  /// writes " NUMERO DE DADES?" as a record (the blank is carriage control).
  void writeText(std::string_view text);
  /// One complete record; its first character is carriage control.
  void writeRecord(std::string_view record);
  /// One answer line as a field of exactly `length` characters, blank padded.
  std::string readText(int length);
  /// One free-form integer into `count`; a null value (a slash) keeps it.
  void readInteger(std::int32_t& count);
  /// A read statement on the terminal for a unit connected to "CON".
  void readValues(std::span<const FreeTarget> targets);
  /// Bytes straight to standard output, outside the record logic and the line
  /// state: the blank-name prompt "File name missing or blank ..." CR LF "UNIT 1? ".
  void writeRaw(std::string_view bytes);
  /// One raw line for the blank-name prompt: at most 79 characters, no line end.
  std::string readNameLine();
  /// CR LF when the output line is open; it stays open (before the stop line
  /// and the blank-name prompt).
  void endOpenLine();
  /// CR LF when the output line is open, and it is ended: the terminal's part
  /// of the exit sequence, so a second call writes nothing.
  void finishConsole();

 private:
  bool shared() const { return input_ == output_; }

  ConsoleChannel outputChannel_;
  ConsoleChannel inputChannel_;
  ConsoleChannel* output_;
  ConsoleChannel* input_;
  bool utf8Texts_;
};

/// The run's terminal on standard input and output, arranged at first use.
Console& console();

/// The run's console: Console::writeText, writeRecord, readText and readInteger.
void writeText(std::string_view text);
void writeRecord(std::string_view record);
std::string readText(int length);
void readInteger(std::int32_t& count);
/// The run's console: CR LF when the output line is open, which stays open.
void endOpenLine();
/// The run's console, in the exit sequence: ends an open output line for good.
void finishConsole();
/// The normal end: ends an open line, writes "Stop - Program terminated."
/// CR LF, and ends the run with status 0.
[[noreturn]] void stopRun();

}  // namespace dft
