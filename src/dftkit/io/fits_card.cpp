/*
 * Turns the text of one header card into a keyword, a kind of value and the value's text.
 * parseFitsCard refuses unprintable bytes first, then takes the keyword, which decides where the
 * value field begins; readValue sorts that field into its kind by trying one form after another. A
 * fault is thrown without the card's position, which readHeader adds when it catches it. Numbers
 * are checked for their form only and kept as written, and integer() converts them when asked.
 */
#include "dftkit/io/fits_card.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace dft::kit {
namespace {

constexpr std::size_t KEYWORD_BYTES = 8;
constexpr std::string_view VALUE_INDICATOR = "= ";
// Conventions whose value does not stand in bytes 11-80 after "= ".
constexpr std::string_view LONG_KEYWORD = "HIERARCH";
constexpr std::string_view LONG_TEXT = "CONTINUE";

bool isKeywordCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void checkPrintable(std::string_view card) {
  for (std::size_t i = 0; i < card.size(); ++i) {
    // The cast keeps bytes from 0x80 up positive where char is signed, so the message shows 0xE9
    // and not 0xFFFFFFE9.
    const auto byte = static_cast<unsigned char>(card[i]);
    if (byte < 0x20 || byte > 0x7E) {
      char text[80];
      std::snprintf(text, sizeof text, "byte %zu is 0x%02X, not a printable ASCII character", i + 1, byte);
      throw FitsCardFault(text);
    }
  }
}

// "TTYPE1  ": the name, left-justified and padded with blanks.
std::string keywordOf(std::string_view field) {
  // A keyword that fills all eight bytes has no blank; find then gives npos and substr takes the
  // whole field.
  const std::string_view name = field.substr(0, field.find(' '));
  for (char c : name) {
    if (!isKeywordCharacter(c)) {
      throw FitsCardFault("the keyword \"" + std::string(trimmed(field)) + "\" holds '" + std::string(1, c) +
                          "', which a keyword cannot (A-Z, 0-9, - and _)");
    }
  }
  // Blanks may only pad: "AB CD" leaves "CD" here and is refused. A field of blanks alone passes
  // as the empty keyword.
  if (trimmed(field.substr(name.size())).size() > 0) {
    throw FitsCardFault("the keyword \"" + std::string(trimmed(field)) + "\" has a blank inside");
  }
  return std::string(name);
}

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isInteger(std::string_view token) {
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
  return isDigits(token);
}

// [+-] digits [. digits] or [+-] . digits, then an optional E or D exponent.
bool isReal(std::string_view token) {
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
  const std::size_t exponent = token.find_first_of("EeDd");
  std::string_view mantissa = token.substr(0, exponent);
  // isInteger allows a sign but wants a digit, so "1.5E-3" passes while "1.5E" and "1E2.5" do not.
  if (exponent != std::string_view::npos && !isInteger(token.substr(exponent + 1))) return false;
  const std::size_t point = mantissa.find('.');
  if (point == std::string_view::npos) return isDigits(mantissa);
  const std::string_view whole = mantissa.substr(0, point), fraction = mantissa.substr(point + 1);
  // One side of the point may be empty but not both: "1." and ".5" pass, "." does not.
  return (whole.empty() || isDigits(whole)) && (fraction.empty() || isDigits(fraction)) &&
         !(whole.empty() && fraction.empty());
}

// "(1.5, -2)"
bool isComplex(std::string_view token) {
  // Five characters make the shortest pair, "(1,2)".
  if (token.size() < 5 || token.front() != '(' || token.back() != ')') return false;
  const std::string_view inside = token.substr(1, token.size() - 2);
  const std::size_t comma = inside.find(',');
  if (comma == std::string_view::npos) return false;
  return isReal(trimmed(inside.substr(0, comma))) && isReal(trimmed(inside.substr(comma + 1)));
}

// What follows a value: nothing, or a comment after '/'.
void checkRest(std::string_view rest, const std::string& keyword) {
  rest = trimmed(rest);
  if (!rest.empty() && rest.front() != '/') {
    throw FitsCardFault(keyword + " has \"" + std::string(rest) +
                        "\" after its value, where only a comment after '/' may stand");
  }
}

// 'text' with '' standing for one quote; the closing quote must be on the card.
void readText(std::string_view field, FitsCard& card) {
  std::size_t i = 1;
  for (;; ++i) {
    if (i >= field.size()) throw FitsCardFault(card.keyword + " begins a text with a quote that is never closed");
    if (field[i] != '\'') {
      // Blanks before the closing quote are kept, so code that compares a text strips them itself,
      // as mandatoryShape does for XTENSION.
      card.value += field[i];
    } else if (i + 1 < field.size() && field[i + 1] == '\'') {
      card.value += '\'';
      // Steps over the second quote of the pair. Without it that quote would be taken as the
      // closing one, and 'it''s' would end early.
      ++i;
    } else {
      break;
    }
  }
  card.kind = FitsValueKind::Text;
  checkRest(field.substr(i + 1), card.keyword);
}

void readValue(std::string_view field, FitsCard& card) {
  field = trimmed(field);
  if (field.empty() || field.front() == '/') {
    // Undefined is kept apart from None because checkKeywordValues skips None: a TTYPE1 card with
    // an empty value field is still refused there.
    card.kind = FitsValueKind::Undefined;
    return;
  }
  // Quoted text is taken before the search for '/', since a slash inside the quotes, as in 'm/s',
  // belongs to the value.
  if (field.front() == '\'') return readText(field, card);
  const std::size_t slash = field.find('/');
  const std::string_view token = trimmed(field.substr(0, slash));
  card.value = std::string(token);
  if (token == "T" || token == "F") {
    card.kind = FitsValueKind::Logical;
  } else if (isInteger(token)) {
    // Tested before isReal, which accepts bare digits too and would make "12" a Real without an
    // integer value.
    card.kind = FitsValueKind::Integer;
  } else if (isReal(token)) {
    card.kind = FitsValueKind::Real;
  } else if (isComplex(token)) {
    card.kind = FitsValueKind::Complex;
  } else {
    throw FitsCardFault(card.keyword + " holds \"" + std::string(token) +
                        "\", which is neither a text in quotes nor a number");
  }
}

}  // namespace

std::optional<std::int64_t> FitsCard::integer() const {
  if (kind != FitsValueKind::Integer) return std::nullopt;
  std::string_view digits = value;
  // from_chars accepts a leading '-' but no '+'. front() needs a value that is not empty, which
  // holds because readValue sets Integer only for a token with a digit.
  if (digits.front() == '+') digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // 9223372036854775808, one above the largest 64-bit value, ends here as a range error.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

FitsCard parseFitsCard(std::string_view text) {
  checkPrintable(text);
  FitsCard card;
  card.keyword = keywordOf(text.substr(0, KEYWORD_BYTES));
  // substr throws std::out_of_range for a text shorter than the keyword field; readHeader passes
  // exactly 80 bytes.
  const std::string_view rest = text.substr(KEYWORD_BYTES);
  if (card.keyword == LONG_KEYWORD) {
    // HIERARCH A B C = value: the value after the first '='.
    const std::size_t equals = rest.find('=');
    // Without an '=' the card keeps kind None, as a commentary card does.
    if (equals != std::string_view::npos) readValue(rest.substr(equals + 1), card);
  } else if (card.keyword == LONG_TEXT) {
    // The rest of a long text: a text in quotes where the value would be.
    if (!trimmed(rest).empty()) readValue(rest.substr(VALUE_INDICATOR.size()), card);
  } else if (rest.starts_with(VALUE_INDICATOR)) {
    readValue(rest.substr(VALUE_INDICATOR.size()), card);
  }
  return card;
}

}  // namespace dft::kit
