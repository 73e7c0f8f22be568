// What the free-form reader reads from: a unit's block buffer or the
// terminal's answer line, handed out byte by byte.
#pragma once

#include <string_view>

namespace dft {

/// A byte stream of text records. The fast path hands out bytes of the
/// current buffer inline; `refill` is called only when it is used up.
class RecordSource {
 public:
  virtual ~RecordSource() = default;

  /// The next byte of the text, CR and LF included. At the end of the text
  /// the read fails with the end-of-file report and does not return.
  unsigned char nextByte() { return cursor_ != end_ ? *cursor_++ : refill(); }

  /// Consumes bytes up to and including the next LF, so that the next byte is
  /// the first of the following record. Every record of a source ends in LF.
  void skipRecord() {
    while (nextByte() != '\n') {
    }
  }

  /// The name failure reports show between the parentheses ("CON", "DADES.DAT").
  virtual std::string_view sourceName() const = 0;

  /// Scanners that keep the position in a local variable read the window of
  /// ready bytes directly and hand the position back with `setCursor`.
  const unsigned char* cursor() const { return cursor_; }
  const unsigned char* windowEnd() const { return end_; }
  void setCursor(const unsigned char* cursor) { cursor_ = cursor; }

 protected:
  /// Makes more bytes ready (sets the window) and returns the next one,
  /// consuming it; at the end of the text fails and does not return.
  virtual unsigned char refill() = 0;

  void setWindow(const unsigned char* begin, const unsigned char* end) {
    cursor_ = begin;
    end_ = end;
  }

 private:
  const unsigned char* cursor_ = nullptr;
  const unsigned char* end_ = nullptr;
};

}  // namespace dft
