// The free-form text of a real from integer arithmetic on the float's bits:
// the same two roundings as decimalDigits and roundDigits (to 16 significant
// digits, halves up, then to the 7 a float shows, halves away from zero), on
// a 128-bit integer instead of a digit string.
#include "recordio/spectrum_record_text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dft {
namespace {

// 128 bits hold a 24-bit significand times 5^44: a GCC extension, named once.
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t TEN_TO_16 = 10'000'000'000'000'000ULL;
constexpr std::uint64_t TEN_TO_17 = 10 * TEN_TO_16;
constexpr std::uint64_t TEN_TO_15 = TEN_TO_16 / 10;
constexpr std::uint64_t TEN_TO_9 = 1'000'000'000ULL;
constexpr std::uint64_t TEN_TO_7 = 10'000'000ULL;
constexpr std::uint64_t TEN_TO_6 = 1'000'000ULL;

// 5^44 times a 24-bit significand still fits 128 bits: the largest scale up,
// which reaches values down to about 10^-28.
constexpr int MAX_SCALE_UP = 44;
// Floats reach 3.4 x 10^38: 17 digits need a scale of at most 10^-22 down.
constexpr int MAX_SCALE_DOWN = 22;

constexpr std::array<Wide, MAX_SCALE_UP + 1> POWERS_OF_FIVE = [] {
  std::array<Wide, MAX_SCALE_UP + 1> powers{};
  powers[0] = 1;
  for (int k = 1; k <= MAX_SCALE_UP; ++k) powers[static_cast<std::size_t>(k)] = powers[static_cast<std::size_t>(k - 1)] * 5;
  return powers;
}();

// A finite nonzero float's magnitude as significand x 2^exponent.
struct BinaryValue {
  std::uint32_t significand;
  int exponent;
};

BinaryValue binaryValue(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0) return {fraction, -149};  // subnormal
  return {fraction | 0x800000, biased - 150};
}

// floor(|v| x 10^scale), exactly: |v| x 2^scale x 5^scale, or a division by
// 5^-scale for a negative scale. `scale` lies within the reach above.
Wide scaledDown(BinaryValue v, int scale) {
  if (scale >= 0) {
    const Wide scaled = Wide{v.significand} * POWERS_OF_FIVE[static_cast<std::size_t>(scale)];
    const int shift = v.exponent + scale;
    return shift >= 0 ? scaled << shift : (-shift >= 128 ? Wide{0} : scaled >> -shift);
  }
  const int shift = v.exponent + scale;
  const Wide twos = shift >= 0 ? Wide{v.significand} << shift : Wide{v.significand} >> -shift;
  return twos / POWERS_OF_FIVE[static_cast<std::size_t>(-scale)];
}

// The value's first 17 significant digits, truncated, as 0.d1..d17 x 10^exponent.
struct SeventeenDigits {
  std::uint64_t digits;  // 10^16 <= digits < 10^17
  int exponent;
};

bool seventeenDigits(float magnitude, SeventeenDigits& result) {
  const BinaryValue v = binaryValue(magnitude);
  // A first guess from the logarithm, corrected by the integer result itself.
  int scale = 16 - static_cast<int>(std::floor(std::log10(static_cast<double>(magnitude))));
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (scale > MAX_SCALE_UP || scale < -MAX_SCALE_DOWN) return false;
    const Wide digits = scaledDown(v, scale);
    if (digits >= TEN_TO_17) {
      --scale;
    } else if (digits < TEN_TO_16) {
      ++scale;
    } else {
      result = {static_cast<std::uint64_t>(digits), 17 - scale};
      return true;
    }
  }
  return false;
}

// Writes `count` digits of `digits` (most significant first), padded with
// zeros on the right to `width`.
char* placeDigits(std::uint64_t digits, int count, int width, char* text) {
  char reversed[7];
  for (int k = 0; k < count; ++k, digits /= 10) reversed[k] = static_cast<char>('0' + digits % 10);
  for (int k = 0; k < width; ++k) *text++ = k < count ? reversed[count - 1 - k] : '0';
  return text;
}

}  // namespace

int fastFreeRealText(float value, char* text) {
  if (!std::isfinite(value)) return 0;
  // exponent form of zero, either sign: "0.000000E+00"
  if (value == 0) {
    std::memcpy(text, "0.000000E+00", 12);
    return 12;
  }
  SeventeenDigits exact;
  if (!seventeenDigits(std::fabs(value), exact)) return 0;

  // 1. To 16 digits, halves up: the 17th decides; a carry through sixteen 9s
  //    adds a digit.
  std::uint64_t sixteen = exact.digits / 10 + (exact.digits % 10 >= 5 ? 1 : 0);
  int exponent = exact.exponent;
  if (sixteen == TEN_TO_16) sixteen = TEN_TO_15, ++exponent;
  // The form is decided on the 16-digit value, before the display rounding.
  const bool fixedForm = exponent >= 1 && exponent <= 7;

  // 2. To the 7 digits a float shows, halves away from zero: the 8th decides.
  std::uint64_t seven = sixteen / TEN_TO_9 + ((sixteen / (TEN_TO_9 / 10)) % 10 >= 5 ? 1 : 0);
  if (seven == TEN_TO_7) seven = TEN_TO_6, ++exponent;

  char* end = text;
  if (value < 0) *end++ = '-';
  if (fixedForm) {
    // fixed form, the digits around the point and zeros after them: "81.000000"
    const int integerDigits = exponent;
    char digits[16];
    placeDigits(seven, 7, integerDigits + 6, digits);
    std::memcpy(end, digits, static_cast<std::size_t>(integerDigits));
    end += integerDigits;
    *end++ = '.';
    std::memcpy(end, digits + integerDigits, 6);
    end += 6;
  } else {
    // exponent form: "1.234570E-02"
    char digits[7];
    placeDigits(seven, 7, 7, digits);
    *end++ = digits[0];
    *end++ = '.';
    std::memcpy(end, digits + 1, 6);
    end += 6;
    const int shown = exponent - 1;
    *end++ = 'E';
    *end++ = shown < 0 ? '-' : '+';
    const int magnitude = shown < 0 ? -shown : shown;
    *end++ = static_cast<char>('0' + magnitude / 10);
    *end++ = static_cast<char>('0' + magnitude % 10);
  }
  return static_cast<int>(end - text);
}

bool fourRealRecordText(const float (&values)[4], char* record) {
  constexpr int SLOT = 16;
  for (int k = 0; k < 4; ++k) {
    char text[SLOT];
    const int length = fastFreeRealText(values[k], text);
    if (length == 0) return false;
    // Each real right-aligned in its 16 columns (the first slot's leading
    // blank is the record's own).
    char* slot = record + k * SLOT;
    std::memset(slot, ' ', static_cast<std::size_t>(SLOT - length));
    std::memcpy(slot + SLOT - length, text, static_cast<std::size_t>(length));
  }
  return true;
}

}  // namespace dft
