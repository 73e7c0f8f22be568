// textToReal and textToInteger against an independent reading of their
// grammar: what the grammar accepts converts (or is out of range), what it
// refuses fails, and plain decimals agree with the C library's conversion.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "recordio/free_form_reader.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The real grammar, checked independently: sign, digits with at most one
// point, then an exponent with a letter E/D or a bare sign, and digits.
struct RealShape {
  bool valid = false;
  int mantissaDigits = 0;
  std::string canonical;  // for strtod: D turned into E, a letter before a bare sign
};

RealShape realShape(std::string_view text) {
  RealShape shape;
  std::size_t at = 0;
  std::string canonical;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) canonical += text[at++];
  bool point = false;
  while (at < text.size() && (isDigit(text[at]) || text[at] == '.')) {
    if (text[at] == '.') {
      if (point) return shape;
      point = true;
    } else {
      ++shape.mantissaDigits;
    }
    canonical += text[at++];
  }
  if (at < text.size()) {
    char c = text[at];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++at;
      canonical += 'E';
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) canonical += text[at++];
    } else if (c == '+' || c == '-') {
      canonical += 'E';
      canonical += text[at++];
    } else {
      return shape;
    }
    std::size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) canonical += text[at++], ++digits;
    if (digits == 0) return shape;
  }
  shape.valid = at == text.size() && text.size() <= 100;
  shape.canonical = canonical;
  return shape;
}

void checkReal(std::string_view text) {
  dft::Converted<float> converted = dft::convertReal(text);
  RealShape shape = realShape(text);
  if (!shape.valid) {
    if (!converted.failure) std::abort();
    return;
  }
  if (converted.failure) {
    if (*converted.failure != dft::FailureNumber::RealOutOfRange) std::abort();
    return;
  }
  if (shape.mantissaDigits == 0) {
    if (converted.value != 0.0f || std::signbit(converted.value)) std::abort();
    return;
  }
  // Short plain decimals: decimal -> double -> float, as the C library does it.
  if (shape.mantissaDigits <= 18 && text.size() <= 40) {
    double reference = std::strtod(shape.canonical.c_str(), nullptr);
    float expected = static_cast<float>(reference);
    if (std::fabs(reference) <= FLT_MAX && std::memcmp(&converted.value, &expected, sizeof expected) != 0) std::abort();
  }
}

// The integer grammar: sign, decimal digits below 2^31, or a radix and '#'.
std::optional<std::int32_t> integerReference(std::string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint64_t value = 0;
  while (at < text.size() && isDigit(text[at])) {
    value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    if (value >= (1ull << 31)) return std::nullopt;
  }
  if (at < text.size() && text[at] == '#') {
    std::uint64_t radix = value == 0 ? 16 : value;
    if (radix < 2 || radix > 36) return std::nullopt;
    ++at;
    std::uint64_t accumulated = 0;
    for (; at < text.size(); ++at) {
      char c = text[at];
      int digit = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : 99;
      if (digit >= static_cast<int>(radix)) return std::nullopt;
      accumulated = accumulated * radix + static_cast<unsigned>(digit);
      if (accumulated > 0xFFFFFFFFull) return std::nullopt;
    }
    value = accumulated;
  }
  if (at != text.size()) return std::nullopt;
  auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(result)) : result;
}

void checkInteger(std::string_view text) {
  dft::Converted<std::int32_t> converted = dft::convertInteger(text);
  std::optional<std::int32_t> reference = integerReference(text);
  if (reference.has_value() == converted.failure.has_value()) std::abort();
  if (reference && *reference != converted.value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkReal(text);
  checkInteger(text);
  return 0;
}
