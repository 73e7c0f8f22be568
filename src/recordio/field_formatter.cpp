// Rendering of values into record texts. The digits of a value are made
// first (decimalDigits, roundDigits); the texts only place them.
#include "recordio/field_formatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace dft {
namespace {

// Significant digits of the decimal form before any display rounding.
constexpr int DECIMAL_FORM_DIGITS = 16;

// Digits after the first that make std::to_chars write a float exactly. The
// longest exact expansion of a float has 112 significant digits (m x 2^-149
// with m just below 2^24), so with 111 the conversion never has to round and
// the 17th digit it gives is the true one.
constexpr int EXACT_FLOAT_PRECISION = 111;

// Columns a free-form real gives up to the separator blank before it.
constexpr int FREE_REAL_SEPARATOR = 1;

// The digits of a fixed-point text, rounded to the positions it shows, and
// where the point stands among them.
struct FixedForm {
  DecimalDigits digits;
  int integerDigits = 0;  // digits before the point; below 0, zeros after it
  int decimals = 0;

  int size() const { return digits.negative + std::max(integerDigits, 0) + 1 + decimals; }
  void appendTo(std::string& text) const;
};

// The digit at `position`, or 0 past the end of the string.
char digitAt(const std::string& digits, int position) {
  return position < static_cast<int>(digits.size()) ? digits[position] : '0';
}

// Places the rounded digits around the point: "-12.250", "1234.568", ".001".
void FixedForm::appendTo(std::string& text) const {
  if (digits.negative) text += '-';
  int position = 0;
  // "1234": the integer digits; a value below 1 has none, not even a 0
  for (; position < integerDigits; ++position) text += digitAt(digits.digits, position);
  text += '.';
  // ".00": the zeros between the point and the first digit of a value below 0.1
  const int leadingZeros = std::clamp(-integerDigits, 0, decimals);
  text.append(leadingZeros, '0');
  // "250": the following digits up to the last decimal
  for (int decimal = leadingZeros; decimal < decimals; ++decimal) {
    text += digitAt(digits.digits, position++);
  }
}

// The digits of a fixed-point text with `decimals` decimals, rounded to the
// positions it shows, and how many of them stand before the point.
FixedForm fixedForm(DecimalDigits digits, int decimals) {
  // 0.d1d2... x 10^exponent has `exponent` digits before the point, and the
  // text shows those and `decimals` more.
  int integerDigits = digits.exponent;
  const int shownDigits = integerDigits + decimals;
  // A value below a tenth of the last decimal's unit cannot round up to it:
  // all zeros, with no sign (".000").
  if (integerDigits < -decimals) return {DecimalDigits{}, 0, decimals};
  // A float carries at most 7 significant digits, so later positions show
  // zeros. A carry to the next power of ten (0.9996 -> 1.000) adds a digit
  // before the point.
  if (roundDigits(digits, std::min(shownDigits, REAL32_DIGITS))) ++integerDigits;
  return {std::move(digits), integerDigits, decimals};
}

// Exponent form of a free-form real: "1.234570E-02", "0.000000E+00".
std::string exponentText(DecimalDigits digits) {
  const bool zero = digits.digits.front() == '0';  // only zero starts with 0
  roundDigits(digits, REAL32_DIGITS);
  std::string text;
  if (digits.negative) text += '-';
  text += digitAt(digits.digits, 0);
  text += '.';
  for (int position = 1; position <= FREE_REAL_DECIMALS; ++position) {
    text += digitAt(digits.digits, position);
  }
  // 0.d1d2... x 10^exponent is written d1.d2... x 10^(exponent - 1); zero
  // keeps the exponent 0.
  const int exponent = zero ? 0 : digits.exponent - 1;
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  // Two digits always suffice: floats run from about 1.4E-45 to 3.4E+38.
  const int magnitude = std::abs(exponent);
  text += static_cast<char>('0' + magnitude / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

std::string nonFiniteText(float value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

// A free-form record in the making. Blanks wait as `pendingBlanks` until the
// item they stand before is written, so a real that moves to a new record
// takes its blanks along and keeps its 16-column slot.
class FreeRecordBuilder {
 public:
  void addReal(float value);
  void addText(std::string_view text);
  std::vector<std::string> finish() &&;

 private:
  void endRecord(int pendingBlanksOfNext);

  std::vector<std::string> records_;
  std::string record_;
  int pendingBlanks_ = 1;  // the record's leading blank
  int room_ = FREE_RECORD_ROOM;
  bool afterReal_ = false;  // the next real takes a separator blank
};

void FreeRecordBuilder::endRecord(int pendingBlanksOfNext) {
  records_.push_back(std::move(record_));
  record_.clear();
  pendingBlanks_ = pendingBlanksOfNext;
  room_ = FREE_RECORD_ROOM;
}

void FreeRecordBuilder::addReal(float value) {
  const std::string text = freeRealText(value);
  const int width = FREE_REAL_WIDTH + (afterReal_ ? FREE_REAL_SEPARATOR : 0);
  pendingBlanks_ += width - static_cast<int>(text.size());
  // An item fits only when its width is less than the room left.
  if (width >= room_) endRecord(pendingBlanks_);
  record_.append(pendingBlanks_, ' ');
  record_ += text;
  pendingBlanks_ = 0;
  room_ -= width;
  afterReal_ = true;
}

void FreeRecordBuilder::addText(std::string_view text) {
  // A text that does not fit fills the room short of its last column, and
  // the rest continues on a new record after that record's leading blank.
  while (static_cast<int>(text.size()) >= room_) {
    const auto head = static_cast<std::size_t>(room_ - 1);
    record_.append(pendingBlanks_, ' ');
    record_ += text.substr(0, head);
    text.remove_prefix(head);
    endRecord(1);
  }
  record_.append(pendingBlanks_, ' ');
  record_ += text;
  pendingBlanks_ = 0;
  room_ -= static_cast<int>(text.size());
  afterReal_ = false;
}

std::vector<std::string> FreeRecordBuilder::finish() && {
  // An empty list still gives its record's leading blank.
  record_.append(pendingBlanks_, ' ');
  records_.push_back(std::move(record_));
  return std::move(records_);
}

}  // namespace

DecimalDigits decimalDigits(float value) {
  // Widening to double is exact: the digits are those of the float itself.
  const double wide = value;
  // Both zeros give the unsigned "0", and so do infinities and NaN, which
  // every caller writes in its own way before asking for digits.
  if (wide == 0.0 || !std::isfinite(wide)) return {false, 0, "0"};
  // The exact expansion "d.ddd...e<x>" of the magnitude, which is
  // 0.dddd... x 10^(x + 1).
  char buffer[EXACT_FLOAT_PRECISION + 16];
  const char* const end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(wide),
                                        std::chars_format::scientific, EXACT_FLOAT_PRECISION)
                              .ptr;
  const char* const exponentMark = std::find(static_cast<const char*>(buffer), end, 'e');
  const char* exponentStart = exponentMark + 1;
  if (*exponentStart == '+') ++exponentStart;
  int exponent = 0;
  std::from_chars(exponentStart, end, exponent);

  DecimalDigits result;
  result.negative = wide < 0;
  result.exponent = exponent + 1;
  // The first 17 digits, truncated: the 17th alone decides a halves-up
  // rounding to 16, and a carry through sixteen 9s raises the exponent in
  // roundDigits.
  result.digits.reserve(DECIMAL_FORM_DIGITS + 1);
  result.digits += buffer[0];
  result.digits.append(buffer + 2, DECIMAL_FORM_DIGITS);
  roundDigits(result, DECIMAL_FORM_DIGITS);
  result.digits.erase(result.digits.find_last_not_of('0') + 1);
  return result;
}

bool roundDigits(DecimalDigits& value, int count) {
  std::string& digits = value.digits;
  // Short enough already: no change, no carry.
  if (static_cast<int>(digits.size()) <= count) return false;

  // The rounding as it moves left through the kept digits.
  enum class Carry {
    None,      // the first dropped digit is below 5: the kept digits stand
    Pending,   // a one is still to be added to the next digit on the left
    Absorbed,  // a digit below 9 took the one
  };
  Carry carry = digits[count] >= '5' ? Carry::Pending : Carry::None;
  digits.resize(count);
  for (auto digit = digits.rbegin(); carry == Carry::Pending && digit != digits.rend(); ++digit) {
    if (*digit == '9') {
      *digit = '0';
    } else {
      ++*digit;
      carry = Carry::Absorbed;
    }
  }

  switch (carry) {
    case Carry::None:
      // A negative value rounded to nothing loses its minus.
      if (std::all_of(digits.begin(), digits.end(), [](char digit) { return digit == '0'; })) {
        value.negative = false;
      }
      return false;
    case Carry::Absorbed:
      return false;
    case Carry::Pending:
      break;
  }
  // Every kept digit was a 9: the value reached the next power of ten.
  // Rounded to no digits at all, the 1 stands at the old exponent.
  if (count == 0) {
    digits.assign(1, '1');
    return true;
  }
  digits.front() = '1';
  ++value.exponent;
  return true;
}

std::string fixedPointText(float value, int width, int decimals) {
  width = std::max(width, 0);
  if (!std::isfinite(value)) return std::string(width, '*');
  const FixedForm form = fixedForm(decimalDigits(value), decimals);
  // Measure, then write: the asterisks are decided before any character.
  const int size = form.size();
  if (size > width) return std::string(width, '*');
  std::string text(width - size, ' ');
  form.appendTo(text);
  return text;
}

std::string freeRealText(float value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  DecimalDigits digits = decimalDigits(value);
  constexpr int LARGEST_FIXED_EXPONENT = FREE_REAL_WIDTH - FREE_REAL_DECIMALS - 2;
  if (digits.exponent < 1 || digits.exponent > LARGEST_FIXED_EXPONENT) {
    // exponent form for zero, |v| < 1 and |v| >= 10^7: "1.234570E-02"
    return exponentText(std::move(digits));
  }
  // fixed form for 1 <= |v| < 10^7, 7 digits and then zeros: "999999.900000"
  const FixedForm form = fixedForm(std::move(digits), FREE_REAL_DECIMALS);
  std::string text;
  text.reserve(form.size());
  form.appendTo(text);
  return text;
}

std::vector<std::string> freeRecord(const std::vector<FreeItem>& items) {
  FreeRecordBuilder builder;
  for (const FreeItem& item : items) {
    if (const float* real = std::get_if<float>(&item)) {
      builder.addReal(*real);
    } else {
      builder.addText(std::get<std::string_view>(item));
    }
  }
  return std::move(builder).finish();
}

std::string layoutRecord(const RecordLayout& layout, const std::vector<FreeItem>& values) {
  std::string record;
  int pendingBlanks = 0;
  std::size_t next = 0;
  for (const LayoutElement& element : layout) {
    if (const auto* blanks = std::get_if<LayoutBlanks>(&element)) {
      // Blanks stand before whatever follows; none follow the last field.
      pendingBlanks += blanks->count;
      continue;
    }
    record.append(pendingBlanks, ' ');
    pendingBlanks = 0;
    const FreeItem& value = values.at(next++);
    if (const auto* fixed = std::get_if<LayoutFixed>(&element)) {
      record += fixedPointText(std::get<float>(value), fixed->width, fixed->decimals);
    } else {
      record += std::get<std::string_view>(value);
    }
  }
  return record;
}

}  // namespace dft
