#include "dftkit/io/number_text.h"

#include <charconv>
#include <system_error>

namespace dft::kit {
namespace {

// to_chars onto the end of `text`, whose tail grows until the number fits:
// `room` is the first guess (enough for any shortest double), doubled when
// it is not.
template <typename Write>
void appendGrown(std::string& text, std::size_t room, Write write) {
  const std::size_t start = text.size();
  for (;;) {
    text.resize(start + room);
    const std::to_chars_result written = write(text.data() + start, text.data() + text.size());
    if (written.ec == std::errc()) {
      text.resize(static_cast<std::size_t>(written.ptr - text.data()));
      return;
    }
    room *= 2;
  }
}

// "-2.2250738585072014e-308" is the longest shortest text of a double.
constexpr std::size_t SHORTEST_ROOM = 24;

}  // namespace

void appendShortestText(std::string& text, double value) {
  appendGrown(text, SHORTEST_ROOM, [value](char* first, char* last) { return std::to_chars(first, last, value); });
}

void appendScientificText(std::string& text, double value, int decimals) {
  // Sign, digit, point, the decimals and "e+308".
  const std::size_t room = static_cast<std::size_t>(decimals > 0 ? decimals : 0) + 8;
  appendGrown(text, room, [value, decimals](char* first, char* last) {
    return std::to_chars(first, last, value, std::chars_format::scientific, decimals);
  });
}

std::string shortestText(double value) {
  std::string text;
  appendShortestText(text, value);
  return text;
}

std::string shortestText(float value) {
  std::string text;
  appendGrown(text, SHORTEST_ROOM, [value](char* first, char* last) { return std::to_chars(first, last, value); });
  return text;
}

std::string scientificText(double value, int decimals) {
  std::string text;
  appendScientificText(text, value, decimals);
  return text;
}

std::string shortNumber(double value, int digits) { return printfText("%.*g", digits, value); }

}  // namespace dft::kit
