#include "ombrix_memory/search/filtering/words.h"

#include <algorithm>

namespace ombrix_memory::search::filtering {

bool stands_alone(std::u32string_view text, size_t at, size_t length) {
  if (length == 0) return true;
  const size_t end = at + length;
  const bool clear_before = !is_word_character(text[at]) || at == 0 || !is_word_character(text[at - 1]);
  const bool clear_after = !is_word_character(text[end - 1]) || end == text.size() || !is_word_character(text[end]);
  return clear_before && clear_after;
}

bool contains_phrase(std::u32string_view text, std::initializer_list<std::u32string_view> phrases) {
  return std::ranges::any_of(phrases, [&](std::u32string_view phrase) {
    for (size_t at = text.find(phrase); at != std::u32string_view::npos; at = text.find(phrase, at + 1)) {
      if (stands_alone(text, at, phrase.size())) return true;
    }
    return false;
  });
}

}  // namespace ombrix_memory::search::filtering
