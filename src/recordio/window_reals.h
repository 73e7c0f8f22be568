// The plain decimals of a data file, scanned and converted straight from the
// source's window: readRealsInWindow for a whole record, readFreeForm for
// each real target (adding the exponents and longer digit strings of its
// grammar), convertReal for a whole value text. Inline, for the sweep's loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "recordio/free_form_reader.h"
#include "recordio/record_source.h"

namespace dft {

/// The commonest data record, read inline by loops that read many records:
/// up to MAX_WINDOW_TARGETS reals, each a plain decimal of 1 to 15 digits
/// without exponent (window_reals::scanDecimal) after spaces, separated by
/// spaces or a comma, the last one ending its record or followed by a space
/// or comma and the rest of the record, all in the source's window. Then it
/// reads as readFreeForm does and returns true. Otherwise it returns false
/// with the source where it was, for readFreeForm to read the record; a
/// target it filled holds the value readFreeForm reads into it again.
/// "  12.5 3.7\r\n" into two reals gives 12.5, 3.7 and true;
/// "12.5 , 3.7\r\n" and "1.5E3 2\r\n" give false.
inline bool readRealsInWindow(RecordSource& source, std::span<const FreeTarget> targets);

inline constexpr std::size_t MAX_WINDOW_TARGETS = 4;

namespace window_reals {

inline constexpr std::uint64_t EXACT_DOUBLE_INTEGER = std::uint64_t{1} << 53;
inline constexpr int MAX_EXACT_POWER = 22;  ///< 10^22 is the largest power of ten a double holds exactly
inline constexpr double EXACT_POWERS_OF_TEN[MAX_EXACT_POWER + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int MAX_SHORT_DIGITS = 15;  ///< 15 decimal digits stay below 2^53

/// Moves `cursor` past the spaces at it, at most to `end`.
[[gnu::always_inline]] inline void skipSpaces(const unsigned char*& cursor, const unsigned char* end) {
  // Eight at a time while the window holds them, unrolled so that only the
  // eighth byte needs a test of the window's end.
  while (end - cursor >= 8) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      if (cursor[i] != ' ') {
        cursor += i;
        return;
      }
    }
    cursor += 8;
  }
  while (cursor != end && *cursor == ' ') ++cursor;
}

/// Adds the run of digits at `cursor` to `digits`, moving `cursor` past it
/// (at most to `end`); returns how many there were. More than 19 digits in
/// all wrap around; the callers refuse those.
[[gnu::always_inline]] inline int takeDigits(const unsigned char*& cursor, const unsigned char* end,
                                           std::uint64_t& digits) {
  const unsigned char* start = cursor;
  // The first eight unrolled when the window holds them, as in skipSpaces;
  // more than eight (rare) one at a time.
  if (end - cursor >= 8) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      const unsigned digit = static_cast<unsigned>(cursor[i]) - '0';
      if (digit > 9) {
        cursor += i;
        return static_cast<int>(cursor - start);
      }
      digits = digits * 10 + digit;
    }
    cursor += 8;
  }
  for (; cursor != end; ++cursor) {
    const unsigned digit = static_cast<unsigned>(*cursor) - '0';
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  return static_cast<int>(cursor - start);
}

/// The mantissa of a real: sign, digits, a point, digits. Every digit
/// counts, leading zeros too; `digits` holds them all when there are at most 19.
struct Mantissa {
  std::uint64_t digits = 0;
  int digitCount = 0;
  int fractionDigits = 0;
  bool negative = false;
};

/// Scans the mantissa at `cursor` (a byte of the window [cursor, end)) and
/// returns the position after it, or nullptr when it runs to the window's end.
[[gnu::always_inline]] inline const unsigned char* scanMantissa(const unsigned char* cursor, const unsigned char* end,
                                                              Mantissa& mantissa) {
  mantissa.negative = *cursor == '-';
  if (mantissa.negative || *cursor == '+') ++cursor;
  mantissa.digitCount = takeDigits(cursor, end, mantissa.digits);
  if (cursor != end && *cursor == '.') {
    ++cursor;
    mantissa.fractionDigits = takeDigits(cursor, end, mantissa.digits);
    mantissa.digitCount += mantissa.fractionDigits;
  }
  return cursor == end ? nullptr : cursor;
}

/// digits x 10^exponent with the mantissa's sign, for digits <= 2^53 and
/// |exponent| <= 22: both factors exact in a double, one correctly rounded
/// operation, then the intended rounding to 32 bits, as convertReal does.
/// A zero mantissa keeps its sign: +0 times a power of ten is +0, negated -0.
[[gnu::always_inline]] inline float exactValue(const Mantissa& mantissa, int exponent) {
  const double digits = static_cast<double>(static_cast<std::int64_t>(mantissa.digits));
  const double nearest = exponent < 0 ? digits / EXACT_POWERS_OF_TEN[-exponent]
                                      : digits * EXACT_POWERS_OF_TEN[exponent];
  const float magnitude = static_cast<float>(nearest);  // stored quantity: 32 bits
  return mantissa.negative ? -magnitude : magnitude;
}

/// The plain decimal at `cursor`, "-12.345", of 1 to 15 digits and no
/// exponent, within the window [cursor, end). Returns the position after it
/// and sets `value`, or returns nullptr. When the byte there ends the value,
/// `value` is what convertReal gives for the text.
[[gnu::always_inline]] inline const unsigned char* scanDecimal(const unsigned char* cursor, const unsigned char* end,
                                                             float& value) {
  Mantissa mantissa;
  cursor = scanMantissa(cursor, end, mantissa);
  if (cursor == nullptr || static_cast<unsigned>(mantissa.digitCount - 1) >= MAX_SHORT_DIGITS) return nullptr;
  value = exactValue(mantissa, -mantissa.fractionDigits);
  return cursor;
}

}  // namespace window_reals

[[gnu::always_inline]] inline bool readRealsInWindow(RecordSource& source, std::span<const FreeTarget> targets) {
  if (targets.empty() || targets.size() > MAX_WINDOW_TARGETS) return false;
  const unsigned char* cursor = source.cursor();
  const unsigned char* const end = source.windowEnd();
  for (std::size_t k = 0; k < targets.size(); ++k) {
    if (targets[k].kind != FreeTarget::Kind::Real) return false;
    window_reals::skipSpaces(cursor, end);
    if (cursor == end) return false;
    // Stored at once: should a later value send the record to readFreeForm,
    // that reads this value first and stores it again.
    cursor = window_reals::scanDecimal(cursor, end, *static_cast<float*>(targets[k].variable));
    if (cursor == nullptr) return false;
    // What ends the value: a blank (the common one between two values) or a
    // comma, or the record end, CR LF or LF. After the last value the rest
    // of its record is skipped.
    const unsigned char separator = *cursor++;
    if (separator == ' ' || separator == ',') {
      if (k + 1 == targets.size()) {
        const void* lf = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor));
        if (lf == nullptr) return false;
        cursor = static_cast<const unsigned char*>(lf) + 1;
      }
    } else if (separator == '\r' && cursor != end && *cursor == '\n') {
      ++cursor;
    } else if (separator != '\n') {
      return false;
    }
  }
  source.setCursor(cursor);
  return true;
}

}  // namespace dft
