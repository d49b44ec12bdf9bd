#pragma once

#include <string>
#include <string_view>

namespace ombrix_memory::search::terms {

// `text` with Japanese relative dates replaced by one space each, so that a
// query's time phrase does not become a search term: the fixed words (昨日,
// 先週, この前, ...) and the counted forms "N日前", "N週間前", "Nか月前",
// "Nヶ月前", and "過去N日間" / "過去N日" (N in ASCII digits or kanji numerals).
// "N日" without "過去" stays as written.
std::string strip_japanese_dates(std::string_view text);

// An ASCII digit or one of the kanji numerals 一 to 十.
bool is_numeral(char32_t c);

}  // namespace ombrix_memory::search::terms
