// The lines of a text table handed out one at a time, from bytes in memory
// or from a regular file read a block at a time, so that a table of any
// length takes the memory of its longest line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dft::kit {

class InputFile;

/// One line of a table: its number in the text (from 1) and what it holds,
/// trimmed of blanks and its CR; a field in double quotes may span lines.
struct TableLine {
  std::size_t number = 0;
  std::string_view text;
};

/// The lines of a text by tableLines' rules: a LF ends one unless it stands
/// inside double quotes; a comment line ("#" first) ends at its LF whatever
/// it holds; each is trimmed of blanks and CR. "a,\"x\ny\"\nb,2\n" gives
/// {1, "a,\"x\ny\""}, {3, "b,2"}, then none.
class TableLineReader {
 public:
  /// The lines of `text`, which must outlive the reader; `name` names it in messages.
  TableLineReader(std::string_view text, std::string_view name);
  /// The lines of the regular file `file` from byte `start` on.
  TableLineReader(const InputFile& file, std::uint64_t start, std::string_view name);

  /// The next line, valid until the next call; none at the end of the text.
  /// Throws InputError when the text ends inside quotes ("T.CSV, line 4: a
  /// double quote that is never closed") or the file cannot be read.
  std::optional<TableLine> next() { return take(true); }
  /// The same, a text that ends inside quotes making its last line.
  std::optional<TableLine> nextEvenUnclosed() { return take(false); }

  /// Whether a CR stood in the bytes read so far (all of them for a text in memory).
  bool sawCarriageReturn() const { return sawCarriageReturn_; }
  /// The bytes handed out so far, their line ends included.
  std::uint64_t consumed() const { return base_ + position_; }
  /// The bytes the text holds from its start on (a file's size less `start`).
  std::uint64_t size() const { return size_; }

 private:
  static constexpr std::size_t BLOCK = 1 << 20;

  bool more();
  std::optional<TableLine> take(bool refuseUnclosed);

  std::string_view window_;   // the bytes at hand: all of the text, or the buffer
  std::string buffer_;        // a file's bytes from the current line on
  std::string name_;
  int descriptor_ = -1;       // -1: the text is in memory
  std::uint64_t fileOffset_ = 0;  // the file's next byte to read
  std::uint64_t fileEnd_ = 0;
  std::uint64_t base_ = 0;    // the text's offset of window_[0]
  std::uint64_t size_ = 0;
  std::size_t position_ = 0;  // the next line's start in window_
  std::size_t number_ = 1;    // the next line's number
  bool sawCarriageReturn_ = false;
};

}  // namespace dft::kit
