#pragma once

#include <string_view>

namespace ombrix_memory::search::terms {

// Non-overlapping matches of `needle` in `haystack`, left to right. With
// `word_boundaries`, a match counts only when neither the character just before
// nor the one just after it is of class Word (CJK neighbours do not block).
// 0 when the haystack is shorter than the needle.
double occurrences(std::string_view haystack, std::string_view needle, bool word_boundaries);

}  // namespace ombrix_memory::search::terms
