#include "dftkit/report/csv_text.h"

namespace dft::kit {
namespace {

// What spreadsheet programs take as the start of a formula, and the quote
// that neutralises it (itself neutralised, so that reading back is exact).
constexpr std::string_view FORMULA_STARTS = "=+-@\t\r'";
constexpr char TEXT_MARK = '\'';

bool startsFormula(std::string_view text) { return !text.empty() && FORMULA_STARTS.find(text.front()) != std::string_view::npos; }

}  // namespace

std::string csvField(std::string_view text) {
  const bool neutralised = startsFormula(text);
  const bool quoted = neutralised || text.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return std::string(text);
  std::string field = "\"";
  if (neutralised) field += TEXT_MARK;
  for (char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
  return field + "\"";
}

std::string csvTextOf(std::string_view field) {
  if (!field.empty() && field.front() == TEXT_MARK) field.remove_prefix(1);
  return std::string(field);
}

}  // namespace dft::kit
