// A data record read whole from the source's window of ready bytes, for the
// loop that reads a data file once per trial frequency; every record it does
// not take is left, untouched, to readFreeForm.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <variant>

#include "recordio/free_form_reader.h"
#include "recordio/record_source.h"
#include "recordio/short_real.h"

namespace dft {

inline constexpr std::size_t MAX_INLINE_TARGETS = 4;

/// Reads the commonest records as readFreeForm reads them and returns true:
/// 1 to MAX_INLINE_TARGETS real targets, each value a short real
/// (scanShortReal) after blanks or TABs and ended by blanks, a comma, both,
/// a slash or the record end, the last one's record (the slash's) ending in
/// the window. Otherwise returns false having stored and consumed nothing.
/// "  12.5 , 3.7\r\n" into two reals gives 12.5, 3.7 and true; "1.5 2*\r\n",
/// "12.5 ,, 3.7\r\n" and "12.5 3.7" (no record end yet) give false.
[[gnu::always_inline]] inline bool readRecordInline(RecordSource& source, std::span<const FreeTarget> targets);

namespace inline_record {

/// The position after the LF at or after `cursor`, or nullptr when the window holds none.
[[gnu::always_inline]] inline const unsigned char* afterLf(const unsigned char* cursor, const unsigned char* end) {
  const void* lf = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor));
  return lf == nullptr ? nullptr : static_cast<const unsigned char*>(lf) + 1;
}

/// The position after the LF that ends a record whose text ended at a CR
/// just before `cursor`: most often the LF is right there.
[[gnu::always_inline]] inline const unsigned char* afterCr(const unsigned char* cursor, const unsigned char* end) {
  if (cursor != end && *cursor == '\n') return cursor + 1;
  return afterLf(cursor, end);
}

/// The position after the blanks at `cursor`, at most `end`.
[[gnu::always_inline]] inline const unsigned char* skipSpaces(const unsigned char* cursor, const unsigned char* end) {
  // Eight at a time while the window holds them, unrolled so that only the
  // eighth byte needs a test of the window's end.
  while (end - cursor >= 8) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      if (cursor[i] != ' ') return cursor + i;
    }
    cursor += 8;
  }
  while (cursor != end && *cursor == ' ') ++cursor;
  return cursor;
}

/// The position after the blanks and TABs at `cursor`, at most `end`; TABs are rare.
[[gnu::always_inline]] inline const unsigned char* skipBlanks(const unsigned char* cursor, const unsigned char* end) {
  cursor = skipSpaces(cursor, end);
  while (cursor != end && *cursor == '\t') cursor = skipSpaces(cursor + 1, end);
  return cursor;
}

}  // namespace inline_record

[[gnu::always_inline]] inline bool readRecordInline(RecordSource& source, std::span<const FreeTarget> targets) {
  if (targets.empty() || targets.size() > MAX_INLINE_TARGETS) return false;
  const unsigned char* cursor = source.cursor();
  const unsigned char* const end = source.windowEnd();

  // 1. The values into locals: nothing is stored until the whole read is known.
  float values[MAX_INLINE_TARGETS];
  std::size_t valueCount = 0;
  bool recordFinished = false;  // the last value ended its record, whose end is consumed
  unsigned char ending = ',';   // what ended the last value; a read starts as after a comma
  while (valueCount < targets.size()) {
    if (!std::holds_alternative<float*>(targets[valueCount].variable)) return false;
    cursor = inline_record::skipBlanks(cursor, end);
    // A comma after blanks only completes their separator.
    if (cursor != end && *cursor == ',' && (ending == ' ' || ending == '\t')) [[unlikely]] {
      cursor = inline_record::skipBlanks(cursor + 1, end);
    }
    if (cursor == end) return false;
    cursor = scanShortReal(cursor, end, values[valueCount]);
    if (cursor == nullptr) return false;
    ++valueCount;
    // What ends the value: a blank, TAB or comma (the next value follows on
    // this record), a slash (the read ends here, the other targets keep
    // their values) or the record end, consumed through its LF (the next
    // value starts the next record). Anything else is for readFreeForm.
    ending = *cursor++;
    recordFinished = false;
    if (ending == ' ' || ending == '\t' || ending == ',') continue;
    if (ending == '/') break;
    if (ending != '\r' && ending != '\n') return false;
    if (ending == '\r' && (cursor = inline_record::afterCr(cursor, end)) == nullptr) return false;
    recordFinished = true;
  }

  // 2. The rest of the last record used, unless its end has been consumed.
  if (!recordFinished && (cursor = inline_record::afterLf(cursor, end)) == nullptr) return false;

  // 3. The whole read is known: store it.
  for (std::size_t k = 0; k < valueCount; ++k) *std::get<float*>(targets[k].variable) = values[k];
  source.setCursor(cursor);
  return true;
}

}  // namespace dft
