// A piece of an input quoted in a message: short enough for a terminal
// whatever the input holds, and every byte of it visible.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dft::kit {

/// The most bytes of an input line a message quotes.
inline constexpr std::size_t QUOTED_BYTES = 200;

/// `text` in double quotes, a control byte or DEL escaped as C writes it
/// ("\t", "\r", "\n", "\x00", "\x7f") and a backslash doubled, so that a NUL
/// no longer ends the message; a text of more than QUOTED_BYTES bytes is cut
/// there (never inside a UTF-8 character) and its length said:
/// quotedText("1.5x\t2") == "\"1.5x\\t2\""; a line of 10^8 bytes gives
/// "\"1111...\"... (100000000 bytes)" with 200 of them shown.
std::string quotedText(std::string_view text);

}  // namespace dft::kit
