/*
 * Hands out a table's lines one at a time from a window of bytes, which is either the whole text
 * or a buffer filled from a file. take searches the window for the line's end and calls more
 * whenever it runs out. more drops the bytes before the current line, appends the next block and
 * points the window at the buffer again. Positions within a line are counted from its start, so a
 * search goes on where it stopped after such a refill.
 */
#include "dftkit/io/table_line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dftkit/io/input_bytes.h"
#include "dftkit/io/input_error.h"

namespace dft::kit {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool holdsCarriageReturn(std::string_view bytes) { return std::memchr(bytes.data(), '\r', bytes.size()) != nullptr; }

}  // namespace

// descriptor_ keeps its -1, so more gives false at once and the window stays the whole text.
TableLineReader::TableLineReader(std::string_view text, std::string_view name)
    : window_(text), name_(name), size_(text.size()), sawCarriageReturn_(holdsCarriageReturn(text)) {}

// A start past the end is cut to the file's size, which leaves nothing to read. The descriptor is
// only borrowed, so the file must stay open while lines are taken.
TableLineReader::TableLineReader(const InputFile& file, std::uint64_t start, std::string_view name)
    : name_(name),
      descriptor_(file.descriptor()),
      fileOffset_(std::min(start, file.size())),
      fileEnd_(file.size()),
      base_(0),
      size_(file.size() - std::min(start, file.size())) {}

// The next block of the file after the bytes from the current line on;
// false at the file's end.
bool TableLineReader::more() {
  if (descriptor_ < 0 || fileOffset_ == fileEnd_) return false;
  buffer_.erase(0, position_);
  // base_ grows by as much as position_ loses, so consumed() gives the same count before and after
  // a refill.
  base_ += position_;
  position_ = 0;
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, fileEnd_ - fileOffset_));
  const std::size_t old = buffer_.size();
  buffer_.resize(old + size);
  std::size_t done = 0;
  // pread may give fewer bytes than asked for, so it is repeated until the block is full.
  while (done < size) {
    const ssize_t got =
        ::pread(descriptor_, buffer_.data() + old + done, size - done, static_cast<off_t>(fileOffset_ + done));
    if (got < 0 && errno == EINTR) continue;
    // The end was fixed when the reader was made, so 0 bytes before it mean that the file has
    // become shorter.
    if (got <= 0) {
      throw InputError("cannot read " + name_ + ": " + (got < 0 ? std::strerror(errno) : "it shrank while read"));
    }
    done += static_cast<std::size_t>(got);
  }
  sawCarriageReturn_ = sawCarriageReturn_ || holdsCarriageReturn(std::string_view(buffer_).substr(old));
  fileOffset_ += size;
  // The resize may have moved the buffer, so the old view must not be used again.
  window_ = buffer_;
  return true;
}

std::optional<TableLine> TableLineReader::take(bool refuseUnclosed) {
  // 1. The line's first byte that is no blank: a "#" makes it a comment.
  std::size_t first = 0;
  for (;;) {
    while (position_ + first < window_.size() && isBlank(window_[position_ + first])) ++first;
    if (position_ + first < window_.size() || !more()) break;
  }
  // Only true when no byte is left. A last line of blanks without a LF still counts as a line,
  // with empty text.
  if (position_ == window_.size()) return std::nullopt;
  const bool comment = position_ + first < window_.size() && window_[position_ + first] == '#';
  // 2. Its end: the first LF outside double quotes (any LF for a comment);
  // each quote opens or closes, as tableFields reads them.
  bool quoted = false, found = false;
  std::size_t lineFeeds = 0;
  std::size_t end = first;  // from the line's start
  for (;;) {
    // Taken anew in each round, because more moves the bytes and sets position_ to 0.
    const char* const line = window_.data() + position_;
    const std::size_t size = window_.size() - position_;
    while (end < size && !found) {
      // Inside quotes only the next quote matters, and the LFs passed over are counted for the
      // line number. If the bytes run out first, quoted stays true into the next block. A doubled
      // quote closes and reopens at once, which leaves the state right.
      if (quoted) {
        const void* quote = std::memchr(line + end, '"', size - end);
        const std::size_t stop = quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - line) : size;
        lineFeeds += static_cast<std::size_t>(std::count(line + end, line + stop, '\n'));
        end = quote ? stop + 1 : size;
        quoted = quote == nullptr;
        continue;
      }
      const void* lf = std::memchr(line + end, '\n', size - end);
      const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - line) : size;
      // Searched only up to the LF, as a quote behind it belongs to the next line.
      const void* quote = comment ? nullptr : std::memchr(line + end, '"', stop - end);
      if (quote) {
        end = static_cast<std::size_t>(static_cast<const char*>(quote) - line) + 1;
        quoted = true;
        continue;
      }
      end = stop;
      found = lf != nullptr;
    }
    if (found || !more()) break;
  }
  // number_ has not moved on yet, so the message names the line on which the unclosed row begins.
  if (quoted && refuseUnclosed) {
    throw InputError(name_ + ", line " + std::to_string(number_) + ": a double quote that is never closed");
  }
  const TableLine result{number_, trimmed(window_.substr(position_, end))};
  number_ += lineFeeds + (found ? 1 : 0);
  // The extra 1 steps over the LF; a last line without one would land past the end, which min
  // prevents.
  position_ = std::min(window_.size(), position_ + end + 1);
  return result;
}

}  // namespace dft::kit
