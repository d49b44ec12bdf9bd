#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts for the excerpt tests.
namespace ombrix_memory::search::excerpt::test_text {

inline std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Filler prose of long lines, so no line is weak.
inline std::string filler(size_t sentences) {
  return repeat("the weather report said nothing of note today. ", sentences);
}

}  // namespace ombrix_memory::search::excerpt::test_text
