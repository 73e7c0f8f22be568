#include "dftkit/report/packed_numbers.h"

#include <bit>

namespace dft::kit {
namespace {

constexpr std::string_view BASE64_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Four bytes of a 32-bit word, least significant first, whatever the machine's order.
void appendWord(std::string& bytes, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
}

}  // namespace

std::string base64Text(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    // 1. Up to three bytes into one 24-bit group, missing ones as zeros.
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t byte = k < taken ? static_cast<unsigned char>(bytes[at + k]) : 0;
      group = group << 8 | byte;
    }
    // 2. One digit per six bits that hold data, '=' for each missing byte.
    for (std::size_t k = 0; k < 4; ++k) {
      text.push_back(k <= taken ? BASE64_DIGITS[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return text;
}

std::string packedFloats(std::span<const double> values) {
  std::string bytes;
  bytes.reserve(values.size() * 4);
  // A float is what a plot needs: a pixel is a part in 10^4 of an axis.
  for (double value : values) appendWord(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
  return base64Text(bytes);
}

std::string packedIndices(std::span<const std::uint32_t> indices) {
  std::string bytes;
  bytes.reserve(indices.size() * 4);
  for (std::uint32_t index : indices) appendWord(bytes, index);
  return base64Text(bytes);
}

}  // namespace dft::kit
