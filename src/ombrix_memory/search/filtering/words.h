#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

// Time phrases are read as whole words, so "last weekend" is not "last week".
namespace ombrix_memory::search::filtering {

// A word is a maximal run of ASCII letters and digits; every other character,
// every non-ASCII one included, separates words.
constexpr bool is_word_character(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// Whether the `length` characters at `at` of `text` run into no word: when
// they begin with a word character none comes before them, and when they end
// with one none follows. Japanese phrases begin and end outside words and so
// stand alone anywhere, as Japanese writes no spaces between words.
bool stands_alone(std::u32string_view text, size_t at, size_t length);

// Whether one of `phrases` occurs in `text` standing alone.
bool contains_phrase(std::u32string_view text, std::initializer_list<std::u32string_view> phrases);

}  // namespace ombrix_memory::search::filtering
