#pragma once

#include <span>
#include <string>

namespace ombrix_memory {

// The lower-case hexadecimal digit of the low four bits of `value`.
constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// Each byte as two lower-case hexadecimal digits, high half first.
inline std::string lower_hex(std::span<const unsigned char> bytes) {
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const unsigned char byte : bytes) {
    hex.push_back(hex_digit(byte >> 4));
    hex.push_back(hex_digit(byte));
  }
  return hex;
}

}  // namespace ombrix_memory
