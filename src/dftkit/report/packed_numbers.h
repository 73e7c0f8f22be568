// Long runs of numbers packed for a web page: 32-bit little-endian values in
// base64, about 5.3 characters a number instead of the 18 of their decimal
// text, which the page's script turns back into a typed array at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dft::kit {

/// RFC 4648 base64 of `bytes`, with '=' padding: "foo" -> "Zm9v", "fo" -> "Zm8=", "" -> "".
std::string base64Text(std::string_view bytes);

/// Each value rounded to float (enough for a plot's pixels) as four bytes,
/// least significant first, then base64: {1.0} -> "AACAPw==".
std::string packedFloats(std::span<const double> values);

/// Each index as four bytes, least significant first, then base64: {1} -> "AQAAAA==".
std::string packedIndices(std::span<const std::uint32_t> indices);

}  // namespace dft::kit
