#include "dftkit/io/plain_record.h"

#include <algorithm>

#include "dftkit/io/double_text.h"

namespace dft::kit {
namespace {

constexpr std::size_t MOST_VALUES = 8;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The bytes that mean more than text to the general reader inside a value.
bool isSpecial(char c) {
  return c == ',' || c == '/' || c == '*' || c == '\'' || c == '(' || c == ')' || c == '\n';
}

}  // namespace

bool plainRecordValues(std::string_view line, std::span<double> values) {
  // Read into a record of its own first: a line the general reader must
  // take needs the previous record's values (a null value keeps them).
  double read[MOST_VALUES];
  if (values.size() > MOST_VALUES) return false;
  // A record's text ends at its first CR: what follows it is never read.
  line = line.substr(0, line.find('\r'));
  std::size_t i = 0;
  for (double& value : std::span<double>(read, values.size())) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) {
      if (isSpecial(line[i])) return false;
      ++i;
    }
    if (i == start) return false;
    const Converted<double> converted = doubleFromText(line.substr(start, i - start));
    if (converted.failure) return false;
    value = converted.value;
  }
  std::copy_n(read, values.size(), values.begin());
  return true;
}

}  // namespace dft::kit
