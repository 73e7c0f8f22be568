#include "recordio/free_form_reader.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "recordio/exact_decimal.h"

namespace dft {
namespace {

/// The one place where a reading failure becomes a report: a read statement
/// on `sourceName` fails with `kind`'s number and the run ends.
[[noreturn]] void failRead(FailureNumber kind, std::string_view sourceName) {
  failStatement(StatementKind::Read, kind, sourceName);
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

constexpr int MAX_REAL_DIGITS = 18;  // significant mantissa digits used
constexpr int MAX_EXPONENT = 16383;  // where exponent digits stop counting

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
/// it lies beyond the double range.
std::optional<double> correctlyRounded(std::uint64_t digits, int exponent) {
  // 1. Both factors exact in a double: one correctly rounded operation.
  if (isExactDecimal(digits, exponent)) return exactDecimal(digits, exponent);

  // 2. Otherwise the library's correctly rounded conversion of "<digits>e<exponent>".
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

/// The double nearest to digits x 10^exponent (digits > 0), or nothing when
/// it is certainly beyond the 32-bit range.
std::optional<double> nearestDouble(std::uint64_t digits, int digitCount, int exponent) {
  // Far outside the float range: at least 10^40, or below 10^-50, which
  // rounds to zero on the way to 32 bits whatever the double was.
  const int position = digitCount + exponent;  // the value lies in [10^(position-1), 10^position)
  if (position > 40) return std::nullopt;
  if (position < -50) return 0.0;
  return correctlyRounded(digits, exponent);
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
  bool recordFinished = false;  ///< the value ended its record, whose end is consumed
  ScanMode mode = ScanMode::Plain;
};

/// The source's position held in locals while a value is scanned, so that a
/// byte of the window costs a compare; the source sees the position again
/// when its window is used up and when the scan is done (`release`).
class WindowCursor {
 public:
  explicit WindowCursor(RecordSource& source)
      : source_(source), cursor_(source.cursor()), end_(source.windowEnd()) {}

  /// The next byte; at the end of the source's text the run ends.
  unsigned char take() {
    if (cursor_ != end_) [[likely]] return *cursor_++;
    return refill();
  }

  /// Copies the text bytes that are ready in the window, at most `room`, to
  /// `text` and returns how many: a run of a value's text at once.
  int takeTextRun(char* text, int room) {
    // The position in a local: the byte stores could otherwise alias it.
    const unsigned char* cursor = cursor_;
    const unsigned char* const stop = cursor + std::min<std::ptrdiff_t>(room, end_ - cursor);
    while (cursor != stop && BYTE_CLASSES[*cursor] == ByteClass::Text) *text++ = static_cast<char>(*cursor++);
    const int taken = static_cast<int>(cursor - cursor_);
    cursor_ = cursor;
    return taken;
  }

  /// Consumes bytes through the next LF: a record's text ends at its first
  /// CR, and what lies between that CR and the LF is never seen.
  void skipThroughLf() {
    while (take() != '\n') {
    }
  }

  void release() { source_.setCursor(cursor_); }
  RecordSource& source() const { return source_; }

 private:
  [[gnu::noinline]] unsigned char refill() {
    source_.setCursor(cursor_);
    const unsigned char byte = source_.nextByte();
    cursor_ = source_.cursor();
    end_ = source_.windowEnd();
    return byte;
  }

  RecordSource& source_;
  const unsigned char* cursor_;
  const unsigned char* end_;
};

/// Scans one fresh value into the read's state: its text and mode, and what
/// ended it (lastSeparator, recordFinished; repeatLeft after "r*"). Each class
/// of byte has its handler, which says whether the value goes on or ended.
class ValueScanner {
 public:
  ValueScanner(RecordSource& source, ReadState& state, bool realTarget)
      : bytes_(source), state_(state), realTarget_(realTarget) {}

  void scan() {
    state_.length = 0;
    state_.mode = ScanMode::Plain;
    state_.recordFinished = false;
    while (takeByte(bytes_.take()) == Next::GoOn) {
    }
    bytes_.release();
  }

 private:
  enum class Next { GoOn, ValueEnded };

  Next takeByte(unsigned char byte) {
    switch (BYTE_CLASSES[byte]) {
      case ByteClass::Text: return onText(byte);
      case ByteClass::Cr: bytes_.skipThroughLf(); return onRecordEnd();
      case ByteClass::Lf: return onRecordEnd();
      case ByteClass::Blank: return blankIsSkipped() ? Next::GoOn : endValue(Separator::Blank);
      // "(" opens a parenthesised value, an apostrophe a quoted text, only
      // at the value's start; elsewhere they are text like ")" outside parentheses.
      case ByteClass::Open:
        if (state_.length != 0) return onText(byte);
        state_.mode = ScanMode::Parenthesised;
        return Next::GoOn;
      case ByteClass::Apostrophe:
        if (state_.length != 0) return onText(byte);
        scanQuoted();
        return Next::ValueEnded;
      case ByteClass::Close:
        if (state_.mode != ScanMode::Parenthesised) return onText(byte);
        return endValue(Separator::Blank);
      case ByteClass::Star: return onRepeatCount();
      case ByteClass::Comma: return onComma(byte);
      case ByteClass::Slash: return endValue(Separator::Slash);
    }
    return Next::GoOn;
  }

  /// A byte of the value's text, and the rest of a run of them straight from
  /// the window; a run longer than the room left fails at its next byte.
  Next onText(unsigned char byte) {
    append(byte);
    state_.length += bytes_.takeTextRun(state_.valueText + state_.length, MAX_VALUE_TEXT - state_.length);
    return Next::GoOn;
  }

  /// A record end, already consumed through its LF, acts as a blank. When it
  /// ends a value, also the empty one after "r*", the read must not skip the
  /// following record as well.
  Next onRecordEnd() {
    if (blankIsSkipped()) return Next::GoOn;
    state_.recordFinished = true;
    return endValue(Separator::Blank);
  }

  /// "r*": the text so far is a repeat count r, and the value itself follows
  /// for this target and the r - 1 after it.
  Next onRepeatCount() {
    if (state_.repeatLeft > 0) fail(FailureNumber::RepeatInRepeat);
    const Converted<std::int32_t> count = convertInteger(std::string_view(state_.valueText, state_.length));
    if (count.failure) fail(*count.failure);
    if (count.value < 1) fail(FailureNumber::RepeatBelowOne);
    state_.repeatLeft = count.value - 1;
    state_.length = 0;
    state_.mode = ScanMode::Plain;
    return Next::GoOn;
  }

  /// A comma right after a blank separator only completes it; inside
  /// parentheses it is text; otherwise it ends the value, an empty one too.
  Next onComma(unsigned char byte) {
    if (state_.length == 0 && state_.lastSeparator == Separator::Blank && state_.repeatLeft == 0) {
      state_.lastSeparator = Separator::Comma;
      return Next::GoOn;
    }
    if (state_.mode == ScanMode::Parenthesised) return onText(byte);
    return endValue(Separator::Comma);
  }

  /// Inside apostrophes every byte is text, and the text goes on across
  /// record ends, which are not part of it. Two apostrophes in a row stand
  /// for one; a single one ends the value, and the byte after it separates
  /// it from the next.
  void scanQuoted() {
    state_.mode = ScanMode::Quoted;
    while (true) {
      const unsigned char byte = bytes_.take();
      if (byte == '\'') {
        const unsigned char after = bytes_.take();
        if (after != '\'') return endQuoted(after);
        append(after);
      } else if (byte == '\r') {
        bytes_.skipThroughLf();
      } else if (byte != '\n') {
        append(byte);
      }
    }
  }

  /// The byte after a closing apostrophe as the separator. A record end
  /// counts as a blank, so a comma that starts the next record only completes it.
  void endQuoted(unsigned char after) {
    switch (BYTE_CLASSES[after]) {
      case ByteClass::Blank: state_.lastSeparator = Separator::Blank; return;
      case ByteClass::Comma: state_.lastSeparator = Separator::Comma; return;
      case ByteClass::Slash: state_.lastSeparator = Separator::Slash; return;
      case ByteClass::Cr: bytes_.skipThroughLf(); [[fallthrough]];
      case ByteClass::Lf:
        state_.lastSeparator = Separator::Blank;
        state_.recordFinished = true;
        return;
      default: state_.lastSeparator = Separator::Other; return;
    }
  }

  /// A blank, or what acts as one, is skipped before the value (unless it
  /// ends the empty value after "r*" with r above 1) and inside parentheses.
  bool blankIsSkipped() const {
    return (state_.length == 0 && state_.repeatLeft == 0) || state_.mode == ScanMode::Parenthesised;
  }

  Next endValue(Separator separator) {
    state_.lastSeparator = separator;
    return Next::ValueEnded;
  }

  /// Adds a byte to the value's text; one byte past MAX_VALUE_TEXT is refused
  /// as the invalid number the target would have met, or as text where only
  /// text can follow.
  void append(unsigned char byte) {
    if (state_.length == MAX_VALUE_TEXT) {
      if (state_.mode != ScanMode::Plain) fail(FailureNumber::TextForNumber);
      fail(realTarget_ ? FailureNumber::InvalidReal : FailureNumber::InvalidInteger);
    }
    state_.valueText[state_.length++] = static_cast<char>(byte);
  }

  [[noreturn]] void fail(FailureNumber kind) const { failRead(kind, bytes_.source().sourceName()); }

  WindowCursor bytes_;
  ReadState& state_;
  bool realTarget_;
};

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

/// Converts the value text by the kind of `variable` and stores it there.
void storeValue(float* variable, std::string_view text, const RecordSource& source) {
  const Converted<float> converted = convertReal(text);
  if (converted.failure) failRead(*converted.failure, source.sourceName());
  *variable = converted.value;
}
void storeValue(double* variable, std::string_view text, const RecordSource& source) {
  const Converted<double> converted = convertDouble(text);
  if (converted.failure) failRead(*converted.failure, source.sourceName());
  *variable = converted.value;
}
void storeValue(std::int32_t* variable, std::string_view text, const RecordSource& source) {
  const Converted<std::int32_t> converted = convertInteger(text);
  if (converted.failure) failRead(*converted.failure, source.sourceName());
  *variable = converted.value;
}

}  // namespace

void readFreeForm(RecordSource& source, std::span<const FreeTarget> targets) {
  // Fresh state: no value yet, as if after a comma.
  ReadState state;
  for (const FreeTarget& target : targets) {
    // A slash ends the read; this target and the rest keep their values.
    if (state.lastSeparator == Separator::Slash && state.repeatLeft == 0) break;
    // A repeated value is the last text again; otherwise scan a fresh one.
    if (state.repeatLeft > 0) {
      --state.repeatLeft;
    } else {
      ValueScanner(source, state, !std::holds_alternative<std::int32_t*>(target.variable)).scan();
    }
    // A null value leaves the target as it was; a text or complex value is
    // none a number takes.
    if (state.length == 0) continue;
    if (state.mode != ScanMode::Plain) failRead(FailureNumber::TextForNumber, source.sourceName());
    const std::string_view text(state.valueText, static_cast<std::size_t>(state.length));
    std::visit([&](auto* variable) { storeValue(variable, text, source); }, target.variable);
  }
  // Whatever else the last record used holds is skipped, unless its end has
  // already been consumed.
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

Converted<double> convertDouble(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(MAX_REAL_TEXT)) return {0, FailureNumber::InvalidReal};
  Decimal decimal;
  if (auto failure = parseReal(text, decimal)) return {0, failure};
  if (!decimal.hasDigit) return {0.0, std::nullopt};
  if (decimal.digits == 0) return {decimal.negative ? -0.0 : 0.0, std::nullopt};
  // One rounding, decimal -> double: the companion keeps every digit a double holds.
  const std::optional<double> nearest = correctlyRounded(decimal.digits, decimal.exponent);
  if (!nearest || !std::isfinite(*nearest)) return {0, FailureNumber::RealOutOfRange};
  return {decimal.negative ? -*nearest : *nearest, std::nullopt};
}

}  // namespace dft
