#pragma once

#include <cstddef>
#include <string_view>

// ASCII classification and comparison on bytes. Every byte of a multi-byte UTF-8
// sequence is 0x80 or above, so these never match inside a non-ASCII character.
namespace ombrix_redact::internal {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `text` begins with `prefix`, ASCII letters compared without case.
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix);

// Number of leading bytes of `text` for which `keep` holds.
template <class Predicate>
size_t count_leading(std::string_view text, Predicate keep) {
  size_t n = 0;
  while (n < text.size() && keep(text[n])) {
    ++n;
  }
  return n;
}

}  // namespace ombrix_redact::internal
