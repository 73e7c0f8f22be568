/*
 * Cuts the text first and then escapes it byte by byte, so the limit counts input bytes and the
 * result can be longer.
 */
#include "dftkit/io/quoted_text.h"

#include <cstdio>

namespace dft::kit {
namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void appendVisible(std::string& quoted, char c) {
  switch (c) {
    case '\t': quoted += "\\t"; return;
    case '\r': quoted += "\\r"; return;
    case '\n': quoted += "\\n"; return;
    case '\\': quoted += "\\\\"; return;
    default: break;
  }
  // Unsigned, since a signed char would make UTF-8 bytes negative and so escape them as below
  // 0x20.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    quoted += escaped;
    return;
  }
  quoted += c;
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::size_t shown = text.size();
  if (shown > QUOTED_BYTES) {
    // text[shown] is the first byte left out: a three-byte character at 199 to 201 moves the cut
    // back to 199.
    shown = QUOTED_BYTES;
    while (shown > 0 && isContinuationByte(text[shown])) --shown;
  }
  std::string quoted = "\"";
  for (char c : text.substr(0, shown)) appendVisible(quoted, c);
  quoted += '"';
  if (shown < text.size()) quoted += "... (" + std::to_string(text.size()) + " bytes)";
  return quoted;
}

}  // namespace dft::kit
