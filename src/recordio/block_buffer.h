// A unit's file read and written as CR LF text records through one block of
// UNIT_BLOCK_SIZE bytes. Only whole records are left in the file: a write that
// fails part-way cuts a regular file back to the end of its last whole record.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "recordio/record_source.h"
#include "recordio/unit_constants.h"
#include "runtime/run_failure.h"

namespace dft {

/// The text of an open file handed out byte by byte, and records appended to
/// it. Reads fail through failStatement(Read, ...) on `name`: 6501 at the end
/// of the text, 6500 on a read error. BlockBuffer(fd, "S.DAT", true).write(" 1")
/// leaves " 1" CR LF in S.DAT once the buffer is closed.
class BlockBuffer final : public RecordSource {
 public:
  /// Takes over `handle`; `created`: the open made the file, so it is writing.
  BlockBuffer(int handle, std::string name, bool created);
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  std::string_view sourceName() const override { return name_; }

  /// Appends the text and CR LF. The first write after the open, a rewind or
  /// reading cuts the file just after the last byte read. Fails with
  /// failStatement(Write, 6422 or 6421) when the file takes no more.
  void write(std::string_view text);

  /// Back to the start; a writing buffer first writes out its records (a
  /// failure is failStatement(Rewind, ...)) and then reads again.
  void rewind();

  /// Writes out the buffered records and closes the handle. Returns the
  /// failure of that last write, if any, for the caller to report.
  std::optional<FailureNumber> close();

 protected:
  unsigned char refill() override;

 private:
  void resetReading();
  bool readNextBlock();
  bool onlyPaddingFollows();
  off_t readPosition() const;
  void startWriting();
  void append(std::string_view bytes);
  std::optional<FailureNumber> flush();
  void flushOrFail(StatementKind kind);

  int handle_;
  std::string name_;
  bool regular_;
  bool writing_;

  unsigned char block_[UNIT_BLOCK_SIZE];
  off_t filePosition_ = 0;     // where the next block transfer takes place
  off_t blockStart_ = 0;       // file offset of block_[0]
  std::size_t blockCount_ = 0;
  bool textEnded_ = false;     // the file's text ends with the bytes in the block
  bool lfSupplied_ = false;    // the LF after an unterminated last record was handed out
  unsigned char lastTextByte_ = '\n';
  off_t textSeenAt_ = -1;      // a byte past a padding run that a look-ahead found to be text
  off_t wholeRecordsEnd_ = 0;  // writing: the file holds whole records up to here
};

}  // namespace dft
