// The bytes that pad the end of a text: a run of Ctrl-Z and NUL that reaches
// the end of a file (or of a terminal read request) is no part of the text.
// The console, the text units and the companion's reader share this rule.
#pragma once

#include <cstddef>
#include <string_view>

namespace dft {

inline constexpr unsigned char CTRL_Z = 0x1A;

/// isEndPadding(0x1A) and isEndPadding(0x00) are true; every other byte is text.
constexpr bool isEndPadding(unsigned char byte) { return byte == CTRL_Z || byte == 0; }

/// How many of the `count` bytes remain once the padding run at their end is
/// dropped: unpaddedLength("1 2\n\x1a\0", 6) == 4; a run elsewhere stays.
constexpr std::size_t unpaddedLength(const unsigned char* bytes, std::size_t count) {
  while (count > 0 && isEndPadding(bytes[count - 1])) --count;
  return count;
}

/// The same for a text: unpaddedLength(std::string_view("A\x1a")) == 1.
constexpr std::size_t unpaddedLength(std::string_view text) {
  std::size_t count = text.size();
  while (count > 0 && isEndPadding(static_cast<unsigned char>(text[count - 1]))) --count;
  return count;
}

}  // namespace dft
