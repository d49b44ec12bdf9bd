#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ombrix_memory::search::terms {

// Most gram terms one collection gathers, which bounds the index rows and the
// scoring work of a very long capture.
inline constexpr size_t kMaxGrams = 8192;

// Every window of two consecutive characters of `text`, in order, overlapping;
// empty for fewer than two characters.
std::vector<std::string> bigrams(std::string_view text);

// Adds the gram terms of `text` to `grams`: after normalize, every two-character
// Word run with a letter that is not a short stopword ("ai", "q3"), then the
// bigrams of each non-hiragana CJK unit's base until `grams` holds kMaxGrams.
void collect_grams(std::string_view text, std::set<std::string>& grams);

// The gram terms of `text` alone.
std::unordered_set<std::string> gram_set(std::string_view text);

// The gram terms of an event (title first, then body, under one shared cap),
// sorted by bytes, without repeats, joined by single spaces; "" when none.
std::string index_grams(std::optional<std::string_view> title, std::string_view body);

}  // namespace ombrix_memory::search::terms
