#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

// Day counts written next to a marker: 3日前, 三日前, 3 days ago, 過去7日, last 3 days.
// English markers and units count only as whole words (stands_alone), so
// "blast 3 days" names no count.
namespace ombrix_memory::search::filtering {

// The value of a run of numeral characters: up to four ASCII digits, or a
// kanji number from 1 to 99 (七, 十三, 二十, 三十一); none for anything else.
std::optional<int64_t> parse_number(std::u32string_view run);

// The first number that ends right before an occurrence of a marker, markers
// tried in order and occurrences left to right.
std::optional<int64_t> count_before(std::u32string_view text, std::initializer_list<std::u32string_view> markers);

// The first number that starts right after an occurrence of a marker and is
// followed at once by one of `units`.
std::optional<int64_t> count_after(std::u32string_view text, std::initializer_list<std::u32string_view> markers,
                                   std::initializer_list<std::u32string_view> units);

}  // namespace ombrix_memory::search::filtering
