#pragma once

#include <string_view>

namespace ombrix_memory::search::terms {

// Japanese particles and auxiliary endings (の, は, から, です, ...): hiragana of
// one or two characters that never joins a Han unit as okurigana.
bool is_particle(std::string_view text);

// Two-letter English words too common to be search terms (of, to, in, ...).
// Compares bytes; callers pass lower-case text.
bool is_short_stopword(std::string_view text);

// Words of three or more letters that a query drops (the, what, remember, ...),
// and the relative time words that the time-window reader handles instead
// (ago, today, yesterday, ...). Both compare bytes on lower-case text.
bool is_query_stopword(std::string_view text);
bool is_query_time_word(std::string_view text);

// Generic CJK nouns a query drops (内容, 情報, 関連, 詳細, 件名).
bool is_cjk_filler(std::string_view text);

}  // namespace ombrix_memory::search::terms
