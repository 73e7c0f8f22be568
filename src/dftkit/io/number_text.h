// Numbers as the companion shows them in its messages, tables and labels,
// all written here: each text's length is measured (or bounded) before it is
// written, so that no value, however long its text, is cut or overruns a
// buffer. The floors above (reports, pictures, the command line) use these
// and no printf, to_chars or stream of their own.
#pragma once

#include <cstdio>
#include <string>

namespace dft::kit {

/// printf's text of `args` in `format`, measured by a first call, then
/// written into a string of that size: printfText("%8.4f", 0.5) == "  0.5000";
/// printfText("%.0f", 1e300) has all 301 digits. A format that fails gives "".
template <typename... Args>
std::string printfText(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return "";
  std::string text(static_cast<std::size_t>(length), '\0');
  // The string's own terminator takes snprintf's '\0'.
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

/// The shortest text that reads back to the same double: 0.1 -> "0.1",
/// 2459000.1234567 -> "2459000.1234567", 1e-300 -> "1e-300".
std::string shortestText(double value);

/// The same for a float, so that a 32-bit quantity reads as it was written:
/// 11.21f -> "11.21".
std::string shortestText(float value);

/// `value` in scientific notation with `decimals` digits after the point,
/// as std::to_chars writes it: (1234.5, 2) -> "1.23e+03", (0.0, 1) -> "0.0e+00".
std::string scientificText(double value, int decimals);

/// The same two written onto the end of `text`, for a table of a million rows.
void appendShortestText(std::string& text, double value);
void appendScientificText(std::string& text, double value, int decimals);

/// A number in `digits` significant digits without trailing zeros, for labels:
/// (11.2108, 4) -> "11.21", (0.5, 3) -> "0.5".
std::string shortNumber(double value, int digits);

}  // namespace dft::kit
