#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix_memory::search::excerpt {

// A UTF-8 text as characters, with the byte offset each starts at, so a range
// of characters maps back to the exact bytes (invalid bytes included).
struct Characters {
  std::u32string code_points;
  std::vector<size_t> byte_offsets;  // one per character, then the text's size

  explicit Characters(std::string_view text);
};

// The case-folded copy excerpts match on: one character for each character of
// `text`, so positions carry over; like normalize, it writes ς as σ.
std::u32string fold(std::u32string_view text);

// The range [start, end) of `text` with the white space at either end left out.
std::pair<size_t, size_t> trimmed(std::u32string_view text, size_t start, size_t end);

}  // namespace ombrix_memory::search::excerpt
