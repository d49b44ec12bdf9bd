#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Closeness of captured texts, so that a window whose text barely changed is
// not stored again. Pure functions without shared state.
namespace ombrix_core::capture::dedup {

// Lower-cased by the full Unicode mapping, every run of white space one space,
// none at either end.
std::u32string normalize(std::string_view text);

// Every two adjacent characters of `text` (a code-point string), counted; the
// key is the first character in the high 32 bits and the second in the low.
std::unordered_map<uint64_t, uint32_t> bigrams(std::u32string_view text);

// In [0, 1]: 1 when the normalised texts are equal (two empty texts too),
// otherwise the Dice coefficient of their character-pair multisets (0 when
// neither has a pair).
double similarity(std::string_view a, std::string_view b);

}  // namespace ombrix_core::capture::dedup
