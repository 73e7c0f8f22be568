// The one scanner of short reals: a real of the free-form grammar whose
// decimal converts exactly, scanned and converted straight from a window of
// ready bytes. Inline, for the loop that reads a data file once per trial
// frequency.
#pragma once

#include <array>
#include <cstdint>

#include "recordio/exact_decimal.h"

namespace dft {

/// Scans the real at `cursor` in the window [cursor, end): an optional sign,
/// 1 to 19 digits with at most one point, and an optional exponent ("E5",
/// "d-5", or a bare sign: "+5"). When its digits are at most 2^53 and its
/// power of ten lies within 10^-22..10^22, sets `value` and returns the
/// position after it, leaving the byte there for the caller to judge.
/// Otherwise, and when the number reaches `end`, returns nullptr and leaves
/// `value` as it was. "-12.5 " gives -12.5f at the blank; "1.5E3," gives
/// 1500 at the comma; "1.5E ", ". ", "1e23 " and "12.5" (at the end) give nullptr.
[[gnu::always_inline]] inline const unsigned char* scanShortReal(const unsigned char* cursor,
                                                               const unsigned char* end, float& value);

namespace short_real {

inline constexpr int MAX_DIGITS = 19;          ///< a uint64 holds any 19 decimal digits
inline constexpr int MAX_EXPONENT_DIGITS = 4;  ///< more only happen with leading zeros

[[gnu::always_inline]] inline bool isDigit(unsigned char byte) { return static_cast<unsigned>(byte - '0') < 10; }

/// Adds the digits at `cursor` to `digits` (more than 19 in all wrap around,
/// which the caller refuses), moving `cursor` past them but not past `end`.
/// Returns how many there were.
[[gnu::always_inline]] inline int takeDigits(const unsigned char*& cursor, const unsigned char* end,
                                           std::uint64_t& digits) {
  const unsigned char* start = cursor;
  // Eight at a time while the window holds them, unrolled so that only the
  // eighth byte needs a test of the window's end.
  while (end - cursor >= 8) {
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
  for (; cursor != end && isDigit(*cursor); ++cursor) digits = digits * 10 + (*cursor - '0');
  return static_cast<int>(cursor - start);
}

/// The bytes that start an exponent, "EeDd+-": one table lookup tells the
/// common case, a separator after the mantissa.
inline constexpr std::array<bool, 256> EXPONENT_MARKS = [] {
  std::array<bool, 256> marks{};
  for (char mark : {'E', 'e', 'D', 'd', '+', '-'}) marks[static_cast<unsigned char>(mark)] = true;
  return marks;
}();

/// The exponent at `cursor`, a letter E/D (either case) with an optional sign
/// or a bare sign, then 1 to 4 digits: adds its value to `exponent` and
/// returns the position after it. Returns `cursor` when no exponent starts
/// there, nullptr when one starts but has no digit, too many or reaches
/// `end`, or when the power of ten leaves the exact range of 10^-22..10^22.
[[gnu::always_inline]] inline const unsigned char* takeExponent(const unsigned char* cursor, const unsigned char* end,
                                                              int& exponent) {
  const unsigned char mark = *cursor;
  if (!EXPONENT_MARKS[mark]) return cursor;
  const bool letter = mark != '+' && mark != '-';
  bool negative = mark == '-';
  if (++cursor == end) return nullptr;
  if (letter && (*cursor == '+' || *cursor == '-')) {
    negative = *cursor == '-';
    if (++cursor == end) return nullptr;
  }
  std::uint64_t power = 0;
  const int powerDigits = takeDigits(cursor, end, power);
  if (powerDigits == 0 || powerDigits > MAX_EXPONENT_DIGITS || cursor == end) return nullptr;
  exponent += negative ? -static_cast<int>(power) : static_cast<int>(power);
  if (exponent < -MAX_EXACT_POWER || exponent > MAX_EXACT_POWER) return nullptr;
  return cursor;
}

}  // namespace short_real

[[gnu::always_inline]] inline const unsigned char* scanShortReal(const unsigned char* cursor,
                                                               const unsigned char* end, float& value) {
  // 1. Sign and mantissa: every digit counts towards the 19, leading zeros too.
  const bool negative = *cursor == '-';
  if (negative || *cursor == '+') ++cursor;
  std::uint64_t digits = 0;
  int digitCount = short_real::takeDigits(cursor, end, digits);
  int exponent = 0;
  if (cursor != end && *cursor == '.') {
    ++cursor;
    const int fractionDigits = short_real::takeDigits(cursor, end, digits);
    digitCount += fractionDigits;
    exponent = -fractionDigits;
  }
  // 1 to 19 digits, told by one unsigned compare.
  if (cursor == end || static_cast<unsigned>(digitCount - 1) >= short_real::MAX_DIGITS) return nullptr;

  // 2. The exponent, if one follows; takeExponent keeps the power of ten in
  //    the exact range. Without one it is -fractionDigits, at least -19.
  cursor = short_real::takeExponent(cursor, end, exponent);
  if (cursor == nullptr || digits > MAX_EXACT_DIGITS) return nullptr;

  // 3. The nearest double, then the intended rounding to the stored 32 bits.
  //    A zero mantissa keeps its sign: "-0" is negative zero.
  const float magnitude = static_cast<float>(exactDecimal(digits, exponent));
  value = negative ? -magnitude : magnitude;
  return cursor;
}

}  // namespace dft
