#include "ombrix_memory/search/filtering/counts.h"

#include <algorithm>

#include "ombrix_memory/search/filtering/words.h"
#include "ombrix_memory/search/terms/dates.h"

namespace ombrix_memory::search::filtering {
namespace {

constexpr std::u32string_view kKanjiDigits = U"一二三四五六七八九";
constexpr char32_t kTen = U'十';

// 1 to 9 for 一 to 九.
std::optional<int64_t> kanji_digit(char32_t c) {
  const size_t at = kKanjiDigits.find(c);
  if (at == std::u32string_view::npos) return std::nullopt;
  return static_cast<int64_t>(at) + 1;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Occurrences of `marker` in `text`, left to right, not overlapping, leaving
// out those inside a longer word ("blast 3 days" holds no "last ").
template <class Visit>
std::optional<int64_t> each_occurrence(std::u32string_view text, std::u32string_view marker, Visit visit) {
  for (size_t at = text.find(marker); at != std::u32string_view::npos; at = text.find(marker, at + marker.size())) {
    if (!stands_alone(text, at, marker.size())) continue;
    if (std::optional<int64_t> found = visit(at)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> parse_number(std::u32string_view run) {
  if (run.empty() || run.size() > 4) return std::nullopt;
  if (std::ranges::all_of(run, is_ascii_digit)) {
    int64_t value = 0;
    for (const char32_t c : run) value = value * 10 + (c - U'0');
    return value;
  }
  if (run.size() == 1) return run[0] == kTen ? std::optional<int64_t>(10) : kanji_digit(run[0]);
  if (run.size() == 2 && run[0] == kTen) {
    if (const auto ones = kanji_digit(run[1])) return 10 + *ones;
    return std::nullopt;
  }
  if (run.size() == 2 && run[1] == kTen) {
    if (const auto tens = kanji_digit(run[0])) return 10 * *tens;
    return std::nullopt;
  }
  if (run.size() == 3 && run[1] == kTen) {
    const auto tens = kanji_digit(run[0]);
    const auto ones = kanji_digit(run[2]);
    if (tens && ones) return 10 * *tens + *ones;
  }
  return std::nullopt;
}

std::optional<int64_t> count_before(std::u32string_view text, std::initializer_list<std::u32string_view> markers) {
  for (const std::u32string_view marker : markers) {
    const auto found = each_occurrence(text, marker, [&](size_t at) -> std::optional<int64_t> {
      size_t start = at;
      while (start > 0 && terms::is_numeral(text[start - 1])) --start;
      if (start == at) return std::nullopt;
      return parse_number(text.substr(start, at - start));
    });
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<int64_t> count_after(std::u32string_view text, std::initializer_list<std::u32string_view> markers,
                                   std::initializer_list<std::u32string_view> units) {
  for (const std::u32string_view marker : markers) {
    const auto found = each_occurrence(text, marker, [&](size_t at) -> std::optional<int64_t> {
      const size_t start = at + marker.size();
      size_t end = start;
      while (end < text.size() && terms::is_numeral(text[end])) ++end;
      if (end == start) return std::nullopt;
      const std::u32string_view rest = text.substr(end);
      if (std::ranges::none_of(units, [&](std::u32string_view unit) {
            return rest.starts_with(unit) && stands_alone(text, end, unit.size());
          })) {
        return std::nullopt;
      }
      return parse_number(text.substr(start, end - start));
    });
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace ombrix_memory::search::filtering
