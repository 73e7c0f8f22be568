// convertReal and convertInteger against an independent reading of their
// grammar: what the grammar refuses fails with the right failure, what it
// accepts converts exactly as the C library converts the same decimal once
// it is cut to 18 significant digits and its exponent field is capped. The
// short-real scanner, where it takes the whole text, must agree with convertReal.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "recordio/free_form_reader.h"
#include "recordio/short_real.h"

namespace {

using dft::FailureNumber;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::size_t REAL_TEXT_LIMIT = 100;
constexpr int SIGNIFICANT_DIGITS = 18;
constexpr long EXPONENT_CAP = 16383;

// What the real grammar makes of a text: the failure it must be refused with,
// or the decimal it names as "<sign>0.<digits>E<exponent>" for strtod.
struct RealReading {
  std::optional<FailureNumber> failure;
  bool hasDigit = false;
  std::string decimal;
};

RealReading readRealText(std::string_view text) {
  RealReading reading;
  if (text.size() > REAL_TEXT_LIMIT) {
    reading.failure = FailureNumber::InvalidReal;
    return reading;
  }
  std::size_t at = 0;
  std::string sign;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++];

  // Mantissa: digits with at most one point. The significant digits start at
  // the first nonzero one; only 18 of them are kept, the rest are cut (not
  // rounded) and only place the point. `pointShift` is where the point stands
  // after the kept digits, counted in digits.
  std::string significant;
  long pointShift = 0;
  bool point = false;
  while (at < text.size() && (isDigit(text[at]) || text[at] == '.')) {
    char c = text[at++];
    if (c == '.') {
      if (point) {
        reading.failure = reading.hasDigit ? FailureNumber::InvalidReal : FailureNumber::SecondPoint;
        return reading;
      }
      point = true;
      continue;
    }
    reading.hasDigit = true;
    if (significant.empty() && c == '0') {
      if (point) --pointShift;
      continue;
    }
    if (significant.size() < SIGNIFICANT_DIGITS) {
      significant += c;
      if (point) --pointShift;
    } else if (!point) {
      ++pointShift;
    }
  }

  // Exponent: a letter E/D (either case) and an optional sign, or a bare
  // sign; then at least one digit. The field's value stops growing at 16383.
  long exponent = 0;
  if (at < text.size()) {
    char c = text[at];
    bool negative = false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    } else if (c == '+' || c == '-') {
      negative = c == '-';
      ++at;
    } else {
      reading.failure = FailureNumber::InvalidReal;
      return reading;
    }
    std::size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at, ++digits) {
      exponent = std::min(exponent * 10 + (text[at] - '0'), EXPONENT_CAP);
    }
    if (digits == 0 || at != text.size()) {
      reading.failure = FailureNumber::InvalidReal;
      return reading;
    }
    if (negative) exponent = -exponent;
  }

  // digits x 10^pointShift x 10^exponent, as 0.digits x 10^(count + shift + exponent).
  if (significant.empty()) significant = "0";
  long scale = static_cast<long>(significant.size()) + pointShift + exponent;
  reading.decimal = sign + "0." + significant + "E" + std::to_string(scale);
  return reading;
}

void checkReal(std::string_view text) {
  const dft::Converted<float> converted = dft::convertReal(text);
  const RealReading reading = readRealText(text);
  if (reading.failure) {
    if (converted.failure != reading.failure) std::abort();
    return;
  }
  // A mantissa without a digit is +0, whatever the sign and the exponent.
  if (!reading.hasDigit) {
    if (converted.failure || converted.value != 0.0f || std::signbit(converted.value)) std::abort();
    return;
  }
  // Decimal -> nearest double -> nearest float; beyond the float range it fails.
  const double nearest = std::strtod(reading.decimal.c_str(), nullptr);
  if (std::fabs(nearest) > static_cast<double>(FLT_MAX)) {
    if (converted.failure != FailureNumber::RealOutOfRange) std::abort();
    return;
  }
  const float expected = static_cast<float>(nearest);
  if (converted.failure || std::memcmp(&converted.value, &expected, sizeof expected) != 0) std::abort();
}

// The integer grammar, left to right: a sign, decimal digits below 2^31, then
// optionally '#' with the digits so far as the radix (none or 0: 16) and digits
// of that radix accumulated in 32 unsigned bits; the sign negates the bits.
dft::Converted<std::int32_t> readIntegerText(std::string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint64_t value = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    if (value >= (1ull << 31)) return {0, FailureNumber::IntegerOverflow};
  }
  if (at < text.size() && text[at] == '#') {
    const std::uint64_t radix = value == 0 ? 16 : value;
    if (radix < 2 || radix > 36) return {0, FailureNumber::RadixOutOfRange};
    value = 0;
    for (++at; at < text.size(); ++at) {
      const char c = text[at];
      if (c == '#') return {0, FailureNumber::SecondRadixMark};
      int digit = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : 99;
      if (digit >= static_cast<int>(radix)) return {0, FailureNumber::InvalidInteger};
      value = value * radix + static_cast<unsigned>(digit);
      if (value > 0xFFFFFFFFull) return {0, FailureNumber::IntegerOverflow};
    }
  }
  if (at != text.size()) return {0, FailureNumber::InvalidInteger};
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return {static_cast<std::int32_t>(bits), std::nullopt};
}

void checkInteger(std::string_view text) {
  const dft::Converted<std::int32_t> converted = dft::convertInteger(text);
  const dft::Converted<std::int32_t> reference = readIntegerText(text);
  if (converted.failure != reference.failure) std::abort();
  if (!reference.failure && converted.value != reference.value) std::abort();
}

// The scanner reads from a window and needs the byte after the number: the
// text and a blank. Where it takes the whole text, convertReal must give the
// same bits without a failure.
void checkShortReal(std::string_view text) {
  std::string window(text);
  window += ' ';
  const auto* begin = reinterpret_cast<const unsigned char*>(window.data());
  float scanned = 0;
  const unsigned char* stop = dft::scanShortReal(begin, begin + window.size(), scanned);
  if (stop == nullptr || stop != begin + text.size()) return;
  const dft::Converted<float> converted = dft::convertReal(text);
  if (converted.failure || std::memcmp(&converted.value, &scanned, sizeof scanned) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkReal(text);
  checkInteger(text);
  if (!text.empty()) checkShortReal(text);
  return 0;
}
