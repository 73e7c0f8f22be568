#include "recordio/free_form_reader.h"
#include "recordio/window_reals.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <system_error>

namespace dft {
namespace {

/// The one place where a reading failure becomes a report: a read statement
/// on `unitName` fails with `kind`'s number and the run ends.
[[noreturn]] void failRead(FailureNumber kind, std::string_view unitName) {
  failStatement(StatementKind::Read, kind, unitName);
}

bool isDigit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10; }

// ---------------------------------------------------------------------------
// Integers

/// The value of a digit of radixes up to 36 ("0"-"9", then "A"-"Z" in either
/// case), or 36 for a byte that is no digit at all.
unsigned digitValue(unsigned char c) {
  if (isDigit(c)) return c - '0';
  unsigned char upper = c & ~0x20;
  if (upper >= 'A' && upper <= 'Z') return upper - 'A' + 10;
  return 36;
}

constexpr std::uint64_t DECIMAL_LIMIT = std::uint64_t{1} << 31;  // reached = overflow
constexpr std::uint64_t RADIX_LIMIT = 0xFFFFFFFFu;               // passed = overflow

// ---------------------------------------------------------------------------
// Reals

constexpr int MAX_REAL_DIGITS = 18;     // significant mantissa digits used
constexpr int MAX_EXPONENT = 16383;     // where exponent digits stop counting
using window_reals::EXACT_DOUBLE_INTEGER;
using window_reals::EXACT_POWERS_OF_TEN;
using window_reals::MAX_EXACT_POWER;

/// A real's text as an exact decimal, digits x 10^exponent, with at most
/// MAX_REAL_DIGITS significant digits in `digits`.
struct Decimal {
  bool negative = false;
  bool hasDigit = false;  ///< the mantissa has at least one digit
  std::uint64_t digits = 0;
  int digitCount = 0;     ///< significant digits held in `digits`
  int exponent = 0;
};

/// Reads the grammar of a real into `decimal`: sign, mantissa with at most one
/// point, exponent with a letter E/D or with a bare sign. Returns the failure
/// when the text does not follow it.
std::optional<FailureNumber> parseReal(std::string_view text, Decimal& decimal) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };

  // 1. Sign.
  if (i < n && (at(i) == '+' || at(i) == '-')) decimal.negative = at(i++) == '-';

  // 2. Mantissa: digits, a point, digits. Leading zeros are not significant
  //    (digitCount stays 0 while `digits` does); digits past the 18th only
  //    move the point: they are dropped, not rounded.
  const std::size_t mantissaStart = i;
  for (; i < n && isDigit(at(i)); ++i) {
    if (decimal.digitCount < MAX_REAL_DIGITS) {
      decimal.digits = decimal.digits * 10 + (at(i) - '0');
      decimal.digitCount += decimal.digits != 0;
    } else {
      ++decimal.exponent;
    }
  }
  bool point = false;
  if (i < n && at(i) == '.') {
    point = true;
    for (++i; i < n && isDigit(at(i)); ++i) {
      if (decimal.digitCount < MAX_REAL_DIGITS) {
        decimal.digits = decimal.digits * 10 + (at(i) - '0');
        decimal.digitCount += decimal.digits != 0;
        --decimal.exponent;
      }
    }
  }
  decimal.hasDigit = i - mantissaStart > (point ? 1u : 0u);
  // A second point right after the first fails; after a digit it is left over.
  if (point && !decimal.hasDigit && i < n && at(i) == '.') return FailureNumber::SecondPoint;

  // 3. Exponent: "E+5", "d-5", "E5" or, without a letter, "+5" and "-5".
  if (i < n) {
    unsigned char c = at(i);
    bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (letter || c == '+' || c == '-') {
      bool negative = c == '-';
      ++i;
      if (letter && i < n && (at(i) == '+' || at(i) == '-')) negative = at(i++) == '-';
      if (i == n || !isDigit(at(i))) return FailureNumber::InvalidReal;
      int value = 0;
      for (; i < n && isDigit(at(i)); ++i) value = std::min(value * 10 + (at(i) - '0'), MAX_EXPONENT);
      decimal.exponent += negative ? -value : value;
    }
  }

  // 4. Nothing may be left over.
  if (i != n) return FailureNumber::InvalidReal;
  return std::nullopt;
}

/// The double nearest to digits x 10^exponent (digits > 0), or nothing when
/// it is certainly beyond the 32-bit range.
std::optional<double> nearestDouble(std::uint64_t digits, int digitCount, int exponent) {
  // 1. Far outside the float range: at least 10^40, or below 10^-50, which
  //    rounds to zero on the way to 32 bits whatever the double was.
  const int position = digitCount + exponent;  // the value lies in [10^(position-1), 10^position)
  if (position > 40) return std::nullopt;
  if (position < -50) return 0.0;

  // 2. Both factors exact in a double: one correctly rounded operation.
  if (digits <= EXACT_DOUBLE_INTEGER && exponent >= -MAX_EXACT_POWER && exponent <= MAX_EXACT_POWER) {
    double mantissa = static_cast<double>(digits);
    return exponent < 0 ? mantissa / EXACT_POWERS_OF_TEN[-exponent]
                        : mantissa * EXACT_POWERS_OF_TEN[exponent];
  }

  // 3. Otherwise the library's correctly rounded conversion of "<digits>e<exponent>".
  char text[48];  // at most 18 digits, "e", sign and 5 digits
  char* end = std::to_chars(text, text + 24, digits).ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, exponent).ptr;
  double value = 0;
  auto result = std::from_chars(text, end, value, std::chars_format::scientific);
  // Out of range is reported for overflow and for results that round to zero;
  // subnormal results come back as values.
  if (result.ec == std::errc::result_out_of_range) {
    if (exponent > 0) return std::nullopt;
    return 0.0;
  }
  return value;
}

// ---------------------------------------------------------------------------
// Scanning

/// What ended the previous value.
enum class Separator {
  Blank,  ///< a blank, a TAB, a record end or ")"
  Comma,
  Slash,
  Other,  ///< the byte after a closing apostrophe that is none of the above
};

/// How the bytes of the current value are taken.
enum class ScanMode {
  Plain,
  Quoted,         ///< inside apostrophes: every byte is text, record ends too
  Parenthesised,  ///< inside parentheses: blanks skipped, commas are text
};

/// The bytes that mean something to the scanner.
enum class ByteClass : unsigned char { Text, Blank, Comma, Slash, Star, Apostrophe, Open, Close, Cr, Lf };

constexpr std::array<ByteClass, 256> BYTE_CLASSES = [] {
  std::array<ByteClass, 256> classes{};
  classes.fill(ByteClass::Text);
  classes[' '] = ByteClass::Blank;
  classes['\t'] = ByteClass::Blank;
  classes[','] = ByteClass::Comma;
  classes['/'] = ByteClass::Slash;
  classes['*'] = ByteClass::Star;
  classes['\''] = ByteClass::Apostrophe;
  classes['('] = ByteClass::Open;
  classes[')'] = ByteClass::Close;
  classes['\r'] = ByteClass::Cr;
  classes['\n'] = ByteClass::Lf;
  return classes;
}();

/// The state of one read, reset at its start.
struct ReadState {
  char valueText[MAX_VALUE_TEXT];
  int length = 0;
  Separator lastSeparator = Separator::Comma;
  std::int32_t repeatLeft = 0;
  bool recordFinished = false;
  ScanMode mode = ScanMode::Plain;
};

constexpr int MAX_FAST_DIGITS = 19;  // a uint64 holds any 19 decimal digits
constexpr int MAX_FAST_EXPONENT_DIGITS = 4;

/// Moves `cursor` past the blanks and TABs at it, at most to `end`.
[[gnu::always_inline]] inline void skipBlanks(const unsigned char*& cursor, const unsigned char* end) {
  window_reals::skipSpaces(cursor, end);
  while (cursor != end && BYTE_CLASSES[*cursor] == ByteClass::Blank) ++cursor;
}

/// A plain decimal with the exponents of the reader's grammar, "1.5E-3",
/// "2.5d4", "1.5+3", within the window [cursor, end). Returns where the
/// number ends (inside the window; the caller judges the byte there) and
/// sets `value`; returns nullptr when the number runs to the window's end or
/// needs more than the exact conversion (more than 19 digits or 2^53 in
/// them, a power of ten beyond 10^22). When the byte at the end is a
/// separator, the text is a real by parseReal's grammar and `value` is what
/// convertReal gives: the digits are all significant ones (no more than 16),
/// so the decimal is the one parseReal builds, and the conversion is
/// nearestDouble's exact step.
[[gnu::always_inline]] inline const unsigned char* scanFastReal(const unsigned char* cursor,
                                                              const unsigned char* end, float& value) {
  // 1. Sign and mantissa.
  window_reals::Mantissa mantissa;
  cursor = window_reals::scanMantissa(cursor, end, mantissa);
  if (cursor == nullptr || static_cast<unsigned>(mantissa.digitCount - 1) >= MAX_FAST_DIGITS) return nullptr;

  // 2. Exponent: a letter E/D with an optional sign, or a bare sign; then
  //    1-4 digits. Any other byte ends the number here.
  int exponent = -mantissa.fractionDigits;
  const unsigned char mark = *cursor;
  const bool letter = mark == 'E' || mark == 'e' || mark == 'D' || mark == 'd';
  if (letter || mark == '+' || mark == '-') {
    bool negative = mark == '-';
    if (++cursor == end) return nullptr;
    if (letter && (*cursor == '+' || *cursor == '-')) {
      negative = *cursor == '-';
      if (++cursor == end) return nullptr;
    }
    int power = 0;
    int powerDigits = 0;
    for (; cursor != end && isDigit(*cursor); ++cursor) {
      if (++powerDigits > MAX_FAST_EXPONENT_DIGITS) return nullptr;
      power = power * 10 + (*cursor - '0');
    }
    if (cursor == end || powerDigits == 0) return nullptr;
    exponent += negative ? -power : power;
  }

  // 3. Both factors exact in a double.
  if (mantissa.digits > EXACT_DOUBLE_INTEGER || exponent < -MAX_EXACT_POWER || exponent > MAX_EXACT_POWER)
    return nullptr;
  value = window_reals::exactValue(mantissa, exponent);
  return cursor;
}

/// The common case of a real target, taken whole from the window [cursor,
/// end): blanks before it, a plain decimal (scanFastReal) and the blank,
/// comma, slash or record end after it. Stores the value in `target`, sets
/// lastSeparator and recordFinished, moves `cursor` past the separator and
/// returns true; returns false, having changed nothing, when the general scan
/// must read the value instead.
[[gnu::always_inline]] inline bool takeFastReal(const unsigned char*& cursor, const unsigned char* end,
                                              ReadState& state, float& target) {
  const unsigned char* start = cursor;
  skipBlanks(start, end);
  if (start == end) return false;
  float value;
  const unsigned char* stop = scanFastReal(start, end, value);
  if (stop == nullptr) return false;

  // What ended the value, consumed as the general scan would.
  const unsigned char* after = stop + 1;
  Separator separator = Separator::Blank;
  bool recordFinished = false;
  switch (BYTE_CLASSES[*stop]) {
    case ByteClass::Blank: break;
    case ByteClass::Comma: separator = Separator::Comma; break;
    case ByteClass::Slash: separator = Separator::Slash; break;
    // A record end; CR only with its LF right after it in the window.
    case ByteClass::Cr:
      if (after == end || *after != '\n') return false;
      ++after;
      [[fallthrough]];
    case ByteClass::Lf: recordFinished = true; break;
    // More of the value's text ("1.5x", "1..5"), "*", parentheses or an
    // apostrophe: the general scan decides what the value is.
    default: return false;
  }
  target = value;
  state.lastSeparator = separator;
  state.recordFinished = recordFinished;
  cursor = after;
  return true;
}

/// The slow half of taking a byte: the window is used up, so the source
/// refills it (or ends the run at the end of its text).
[[gnu::noinline]] unsigned char refillByte(RecordSource& source, const unsigned char* cursor) {
  source.setCursor(cursor);
  return source.nextByte();
}

/// Consumes the rest of the current record through its LF.
void finishRecord(RecordSource& source) {
  while (true) {
    const unsigned char* cursor = source.cursor();
    const unsigned char* end = source.windowEnd();
    if (cursor != end) {
      if (const void* lf = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor))) {
        source.setCursor(static_cast<const unsigned char*>(lf) + 1);
        return;
      }
      source.setCursor(end);
    }
    if (source.nextByte() == '\n') return;
  }
}

/// How a value that outgrows MAX_VALUE_TEXT is refused: as the invalid number
/// the target would have met, or as text where only text can follow.
FailureNumber tooLongFailure(ScanMode mode, FreeTarget::Kind kind) {
  if (mode != ScanMode::Plain) return FailureNumber::TextForNumber;
  return kind == FreeTarget::Kind::Real ? FailureNumber::InvalidReal : FailureNumber::InvalidInteger;
}

/// Scans the next value into `state` (valueText, mode) and consumes what
/// ended it, setting lastSeparator, repeatLeft and recordFinished.
void scanValue(RecordSource& source, ReadState& state, FreeTarget::Kind kind) {
  // 1. A repeated value is the last text again.
  if (state.repeatLeft > 0) {
    --state.repeatLeft;
    return;
  }

  // The position lives in locals; the source sees it again on refills and at the end.
  const unsigned char* cursor = source.cursor();
  const unsigned char* end = source.windowEnd();
  auto take = [&]() -> unsigned char {
    if (cursor != end) [[likely]] return *cursor++;
    unsigned char byte = refillByte(source, cursor);
    cursor = source.cursor();
    end = source.windowEnd();
    return byte;
  };
  auto skipThroughLf = [&]() {
    while (take() != '\n') {
    }
  };

  // 2. A fresh value.
  int length = 0;
  ScanMode mode = ScanMode::Plain;
  state.recordFinished = false;
  auto append = [&](unsigned char byte) {
    if (length == MAX_VALUE_TEXT) failRead(tooLongFailure(mode, kind), source.sourceName());
    state.valueText[length++] = static_cast<char>(byte);
  };
  // A blank (or what acts as one) is skipped before the value and inside
  // parentheses; elsewhere it ends the value.
  auto blankIsSkipped = [&] {
    return (length == 0 && state.repeatLeft == 0) || mode == ScanMode::Parenthesised;
  };

  while (true) {
    const unsigned char byte = take();

    // 2.2 Inside apostrophes: a doubled apostrophe is one, a single one ends
    //     the value and the byte after it is the separator.
    if (mode == ScanMode::Quoted) {
      if (byte == '\'') {
        const unsigned char after = take();
        if (after == '\'') {
          append(after);
          continue;
        }
        switch (BYTE_CLASSES[after]) {
          case ByteClass::Blank: state.lastSeparator = Separator::Blank; break;
          case ByteClass::Comma: state.lastSeparator = Separator::Comma; break;
          case ByteClass::Slash: state.lastSeparator = Separator::Slash; break;
          case ByteClass::Cr:
            // The record's text ends here; what lies between CR and LF is never seen.
            skipThroughLf();
            [[fallthrough]];
          case ByteClass::Lf:
            // The record end would only be skipped by whatever reads next:
            // the record counts as finished.
            state.lastSeparator = Separator::Other;
            state.recordFinished = true;
            break;
          default: state.lastSeparator = Separator::Other; break;
        }
        break;
      }
      // A quoted text goes on across record ends, which are not part of it.
      if (byte == '\r') {
        skipThroughLf();
      } else if (byte != '\n') {
        append(byte);
      }
      continue;
    }

    switch (BYTE_CLASSES[byte]) {
      case ByteClass::Text:
        append(byte);
        // The rest of a plain run of text straight from the window.
        while (cursor != end && BYTE_CLASSES[*cursor] == ByteClass::Text) append(*cursor++);
        continue;

      // 2.1 A record end: consumed through its LF, then it acts as a blank.
      case ByteClass::Cr:
        skipThroughLf();
        [[fallthrough]];
      case ByteClass::Lf:
        if (blankIsSkipped()) continue;
        state.lastSeparator = Separator::Blank;
        // The record end that ends a value has been consumed, also when the
        // value is empty (r* at the end of a record): the read must not skip
        // the following record as well.
        state.recordFinished = true;
        break;

      // 2.3 Blank or TAB.
      case ByteClass::Blank:
        if (blankIsSkipped()) continue;
        state.lastSeparator = Separator::Blank;
        break;

      // 2.4 Parentheses.
      case ByteClass::Open:
        if (length == 0) {
          mode = ScanMode::Parenthesised;
        } else {
          append(byte);
        }
        continue;
      case ByteClass::Close:
        if (mode != ScanMode::Parenthesised) {
          append(byte);
          continue;
        }
        state.lastSeparator = Separator::Blank;
        break;

      // 2.5 An apostrophe opens a quoted text only at the value's start.
      case ByteClass::Apostrophe:
        if (length == 0) {
          mode = ScanMode::Quoted;
        } else {
          append(byte);
        }
        continue;

      // 2.6 "r*": the text so far is a repeat count; the value itself follows.
      case ByteClass::Star: {
        if (state.repeatLeft > 0) failRead(FailureNumber::RepeatInRepeat, source.sourceName());
        Converted<std::int32_t> count = convertInteger(std::string_view(state.valueText, length));
        if (count.failure) failRead(*count.failure, source.sourceName());
        if (count.value < 1) failRead(FailureNumber::RepeatBelowOne, source.sourceName());
        state.repeatLeft = count.value - 1;
        length = 0;
        mode = ScanMode::Plain;
        state.recordFinished = false;
        continue;
      }

      // 2.7 A comma right after a blank separator only completes it.
      case ByteClass::Comma:
        if (length == 0 && state.lastSeparator == Separator::Blank && state.repeatLeft == 0) {
          state.lastSeparator = Separator::Comma;
          continue;
        }
        if (mode == ScanMode::Parenthesised) {
          append(byte);
          continue;
        }
        state.lastSeparator = Separator::Comma;
        break;

      // 2.8 Slash.
      case ByteClass::Slash:
        state.lastSeparator = Separator::Slash;
        break;
    }
    break;
  }

  source.setCursor(cursor);
  state.length = length;
  state.mode = mode;
}

/// Converts the scanned value by the target's kind and stores it.
void storeValue(const FreeTarget& target, const ReadState& state, const RecordSource& source) {
  const std::string_view text(state.valueText, state.length);
  if (target.kind == FreeTarget::Kind::Real) {
    Converted<float> converted = convertReal(text);
    if (converted.failure) failRead(*converted.failure, source.sourceName());
    *static_cast<float*>(target.variable) = converted.value;
  } else {
    Converted<std::int32_t> converted = convertInteger(text);
    if (converted.failure) failRead(*converted.failure, source.sourceName());
    *static_cast<std::int32_t*>(target.variable) = converted.value;
  }
}

}  // namespace

void readFreeForm(RecordSource& source, std::span<const FreeTarget> targets) {
  // 1. Fresh state: no value yet, as if after a comma.
  ReadState state;

  // 2. The targets in order.
  for (const FreeTarget& target : targets) {
    // 2.1 A slash ends the read; this target and the rest keep their values.
    if (state.lastSeparator == Separator::Slash && state.repeatLeft == 0) break;
    // 2.2 The common case: a real that lies whole in the window.
    if (target.kind == FreeTarget::Kind::Real && state.repeatLeft == 0) {
      const unsigned char* cursor = source.cursor();
      if (takeFastReal(cursor, source.windowEnd(), state, *static_cast<float*>(target.variable))) {
        source.setCursor(cursor);
        continue;
      }
    }
    // 2.3 Otherwise by the general rules; a null value leaves the target as it was.
    scanValue(source, state, target.kind);
    if (state.length == 0) continue;
    if (state.mode != ScanMode::Plain) failRead(FailureNumber::TextForNumber, source.sourceName());
    storeValue(target, state, source);
  }

  // 3. Whatever else the last record used holds is skipped, unless its end
  //    has already been consumed.
  if (!state.recordFinished) finishRecord(source);
}

Converted<std::int32_t> convertInteger(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();

  // 1. Sign.
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // 2. Decimal digits; with "#" they become the radix and the digits of that
  //    radix follow, accumulated as 32 unsigned bits.
  std::uint64_t magnitude = 0;
  unsigned radix = 10;
  bool radixMark = false;
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '#') {
      if (radixMark) return {0, FailureNumber::SecondRadixMark};
      radixMark = true;
      radix = magnitude == 0 ? 16 : static_cast<unsigned>(magnitude);
      if (radix < 2 || radix > 36) return {0, FailureNumber::RadixOutOfRange};
      magnitude = 0;
      continue;
    }
    const unsigned digit = digitValue(c);
    if (digit >= radix) return {0, FailureNumber::InvalidInteger};
    magnitude = magnitude * radix + digit;
    if (radixMark ? magnitude > RADIX_LIMIT : magnitude >= DECIMAL_LIMIT) {
      return {0, FailureNumber::IntegerOverflow};
    }
  }

  // 3. The sign applies to the whole 32-bit result, which may have wrapped.
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return {static_cast<std::int32_t>(bits), std::nullopt};
}

Converted<float> convertReal(std::string_view text) {
  // A plain decimal of 1 to 15 digits, the common text, converts exactly at
  // once: its decimal is the one parseReal would build (scanMantissa
  // reaching the end means the mantissa is the whole text).
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  window_reals::Mantissa mantissa;
  if (!text.empty() && window_reals::scanMantissa(begin, begin + text.size(), mantissa) == nullptr &&
      static_cast<unsigned>(mantissa.digitCount - 1) < window_reals::MAX_SHORT_DIGITS) {
    return {window_reals::exactValue(mantissa, -mantissa.fractionDigits), std::nullopt};
  }

  if (text.size() > static_cast<std::size_t>(MAX_REAL_TEXT)) return {0, FailureNumber::InvalidReal};
  Decimal decimal;
  if (auto failure = parseReal(text, decimal)) return {0, failure};

  // A mantissa without a digit is +0 whatever the sign; a zero mantissa keeps its sign.
  if (!decimal.hasDigit) return {0.0f, std::nullopt};
  if (decimal.digits == 0) return {decimal.negative ? -0.0f : 0.0f, std::nullopt};

  // Decimal -> nearest double -> nearest float: the two roundings are intended,
  // a value between a float tie and the next double rounds as the double does.
  std::optional<double> nearest = nearestDouble(decimal.digits, decimal.digitCount, decimal.exponent);
  if (!nearest || *nearest > static_cast<double>(FLT_MAX)) return {0, FailureNumber::RealOutOfRange};
  const float value = static_cast<float>(*nearest);  // stored quantity: 32 bits
  return {decimal.negative ? -value : value, std::nullopt};
}

float textToReal(std::string_view text, std::string_view unitName) {
  Converted<float> converted = convertReal(text);
  if (converted.failure) failRead(*converted.failure, unitName);
  return converted.value;
}

std::int32_t textToInteger(std::string_view text, std::string_view unitName) {
  Converted<std::int32_t> converted = convertInteger(text);
  if (converted.failure) failRead(*converted.failure, unitName);
  return converted.value;
}

}  // namespace dft
