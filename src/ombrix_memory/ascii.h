#pragma once

#include <string>
#include <string_view>

// ASCII case folding on bytes: the folding SQLite's lower() and the ASCII-only
// comparisons of identifiers do. Every byte of a multi-byte UTF-8 sequence is
// 0x80 or above, so non-ASCII text and invalid bytes pass through unchanged.
namespace ombrix_memory {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace ombrix_memory
