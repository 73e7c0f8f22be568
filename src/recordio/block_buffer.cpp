#include "recordio/block_buffer.h"

#include <algorithm>
#include <cstring>

#include "recordio/end_padding.h"
#include "runtime/file_system.h"
#include "runtime/interruption.h"
#include "runtime/system_failure.h"

namespace dft {
namespace {

constexpr unsigned char SUPPLIED_LF = '\n';
// Bytes read at once when looking past a padding run for text.
constexpr std::size_t LOOK_AHEAD_SIZE = 64 * 1024;

}  // namespace

BlockBuffer::BlockBuffer(int handle, std::string name, bool created)
    : handle_(handle), name_(std::move(name)), regular_(fileSystem().isRegular(handle)), writing_(created) {
  resetReading();
}

void BlockBuffer::resetReading() {
  blockStart_ = filePosition_;
  blockCount_ = 0;
  textEnded_ = false;
  lfSupplied_ = false;
  lastTextByte_ = SUPPLIED_LF;
  textSeenAt_ = -1;
  setWindow(block_, block_);
}

// Reads the next block; false at the end of the text.
bool BlockBuffer::readNextBlock() {
  if (textEnded_) return false;
  // A file's read never waits; a terminal's or a pipe's may wait for ever, so
  // it waits where a termination signal wakes it, and the run ends for it.
  if (!regular_) awaitInput(handle_);
  pollInterruption();
  FileResult result = fileSystem().readBlock(handle_, block_, UNIT_BLOCK_SIZE);
  if (result.error != 0) failStatement(StatementKind::Read, FailureNumber::ReadError, name_);
  blockStart_ = filePosition_;
  blockCount_ = static_cast<std::size_t>(result.count);
  filePosition_ += result.count;
  if (blockCount_ == 0) return false;

  // A padding run that reaches the end of the file is not text; anywhere else
  // it is. A run that ends before a byte an earlier look-ahead saw is followed
  // by text, so a long run costs one look-ahead, not one per block. A device
  // has no end to look for (/dev/zero never ends) and cannot be positioned
  // back: its runs are text.
  std::size_t runStart = unpaddedLength(block_, blockCount_);
  if (runStart < blockCount_ && filePosition_ > textSeenAt_ && regular_) {
    bool atEnd = blockCount_ < UNIT_BLOCK_SIZE || onlyPaddingFollows();
    if (atEnd) {
      blockCount_ = runStart;
      textEnded_ = true;
    }
  }
  return blockCount_ > 0;
}

// Looks past the block for anything but padding, then returns to where it was.
// A run of padding can be gigabytes long (a sparse file): its holes, NUL bytes
// the system stores none of, are passed over unread; the rest is read in large
// pieces, and signals are looked at before each, as before every block read.
bool BlockBuffer::onlyPaddingFollows() {
  unsigned char ahead[LOOK_AHEAD_SIZE];
  off_t position = filePosition_;
  while (true) {
    pollInterruption();
    const std::optional<off_t> data = fileSystem().dataFrom(handle_, position);
    if (!data) break;
    if (*data != position) {
      position = *data;
      fileSystem().seek(handle_, position);
    }
    FileResult result = fileSystem().readBlock(handle_, ahead, sizeof ahead);
    if (result.error != 0) failStatement(StatementKind::Read, FailureNumber::ReadError, name_);
    if (result.count == 0) break;
    const std::size_t count = static_cast<std::size_t>(result.count);
    const unsigned char* text = std::find_if_not(ahead, ahead + count, isEndPadding);
    if (text != ahead + count) {
      textSeenAt_ = position + (text - ahead);
      fileSystem().seek(handle_, filePosition_);
      return false;
    }
    position += result.count;
  }
  fileSystem().seek(handle_, filePosition_);
  return true;
}

unsigned char BlockBuffer::refill() {
  if (writing_) {
    // Reading after writing goes on from the end of what was written.
    flushOrFail(StatementKind::Read);
    writing_ = false;
    resetReading();
  }
  if (!lfSupplied_ && readNextBlock()) {
    lastTextByte_ = block_[blockCount_ - 1];
    setWindow(block_, block_ + blockCount_);
    return nextByte();
  }
  // An unterminated last record is read as if it had its LF.
  if (!lfSupplied_ && lastTextByte_ != '\n') {
    lfSupplied_ = true;
    setWindow(&SUPPLIED_LF, &SUPPLIED_LF + 1);
    return nextByte();
  }
  failStatement(StatementKind::Read, FailureNumber::EndOfFile, name_);
}

// Just after the last byte handed out by the reader.
off_t BlockBuffer::readPosition() const {
  if (lfSupplied_) return blockStart_ + static_cast<off_t>(blockCount_);
  return blockStart_ + (cursor() - block_);
}

void BlockBuffer::startWriting() {
  off_t position = readPosition();
  FileResult cut = fileSystem().cut(handle_, position);
  if (cut.error != 0) {
    failStatement(StatementKind::Write, writeFailure(cut.error).value_or(FailureNumber::WriteRefused), name_);
  }
  fileSystem().seek(handle_, position);
  filePosition_ = position;
  wholeRecordsEnd_ = position;
  blockCount_ = 0;
  setWindow(block_, block_);
  writing_ = true;
}

void BlockBuffer::write(std::string_view text) {
  if (!writing_) startWriting();
  append(text);
  append("\r\n");
}

void BlockBuffer::append(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t room = UNIT_BLOCK_SIZE - blockCount_;
    std::size_t count = std::min(room, bytes.size());
    std::memcpy(block_ + blockCount_, bytes.data(), count);
    blockCount_ += count;
    bytes.remove_prefix(count);
    if (blockCount_ == UNIT_BLOCK_SIZE) flushOrFail(StatementKind::Write);
  }
}

// Writes the buffer out. The buffer is given up either way, so a close after
// a failure does not try it again. When the file takes only part of it, a
// regular file is cut back to its last whole record before the failure is told.
std::optional<FailureNumber> BlockBuffer::flush() {
  if (blockCount_ == 0) return std::nullopt;
  std::size_t count = blockCount_;
  blockCount_ = 0;
  FileResult result = fileSystem().writeBlock(handle_, block_, count);
  // The file now holds whole records up to just after the last LF it took.
  for (long taken = result.count; taken > 0; --taken) {
    if (block_[taken - 1] == '\n') {
      wholeRecordsEnd_ = filePosition_ + taken;
      break;
    }
  }
  filePosition_ += result.count;
  if (result.error == 0 && static_cast<std::size_t>(result.count) == count) return std::nullopt;

  if (regular_ && filePosition_ != wholeRecordsEnd_) {
    fileSystem().cut(handle_, wholeRecordsEnd_);
    fileSystem().seek(handle_, wholeRecordsEnd_);
    filePosition_ = wholeRecordsEnd_;
  }
  return writeFailure(result.error);
}

void BlockBuffer::flushOrFail(StatementKind kind) {
  if (std::optional<FailureNumber> failure = flush()) failStatement(kind, *failure, name_);
}

void BlockBuffer::rewind() {
  if (writing_) {
    flushOrFail(StatementKind::Rewind);
    writing_ = false;
  }
  fileSystem().seek(handle_, 0);
  filePosition_ = 0;
  resetReading();
}

std::optional<FailureNumber> BlockBuffer::close() {
  std::optional<FailureNumber> failure = writing_ ? flush() : std::nullopt;
  writing_ = false;
  fileSystem().close(handle_);
  handle_ = -1;
  return failure;
}

}  // namespace dft
