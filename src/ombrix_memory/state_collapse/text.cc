#include "ombrix_memory/state_collapse/text.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ombrix_memory/memory_identity/stable_title.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state_collapse {
namespace {

namespace unicode = ombrix_redact::unicode;
using search::terms::char_count;

bool is_kana_or_ideograph(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF); }

// The pieces of `text` between occurrences of `separator`, taken left to right
// without overlap; empty pieces included.
void split_on(std::string_view text, std::string_view separator, std::vector<std::string_view>& out) {
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    out.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  out.push_back(text.substr(start));
}

// A plain decimal number: an optional sign, then digits with at most one point.
bool is_decimal(std::string_view word) {
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  bool digit = false;
  bool point = false;
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// "1.2 gb", "300 kb": what a browser shows of a tab's memory, not of the page.
bool is_size(std::string_view segment) {
  const std::vector<std::string_view> words = unicode::split_white_space(segment);
  return words.size() == 2 && segment.ends_with('b') && is_decimal(words[0]);
}

bool is_browser(std::string_view segment) {
  static constexpr std::array<std::string_view, 8> kBrowsers = {"arc",    "brave",   "opera",         "chrome",
                                                                "safari", "firefox", "google chrome", "microsoft edge"};
  return std::ranges::find(kBrowsers, segment) != kBrowsers.end();
}

bool is_indicator(std::string_view segment) {
  static constexpr std::array<std::string_view, 7> kIndicators = {
      "high memory usage", "memory usage",        "audio playing",       "part of group",
      "camera recording",  "sharing your screen", "microphone recording"};
  return std::ranges::any_of(kIndicators, [&](std::string_view phrase) { return segment.starts_with(phrase); });
}

}  // namespace

std::string fold(std::string_view text) {
  std::string folded;
  bool gap = false;
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    pos += c.length;
    if (!unicode::is_alphabetic(c.code_point) && !unicode::is_numeric(c.code_point)) {
      gap = true;
      continue;
    }
    if (gap && !folded.empty()) folded.push_back(' ');
    gap = false;
    unicode::append_lower(folded, c.code_point);
  }
  return folded;
}

bool specific(std::string_view text) {
  if (char_count(text) < 20) return false;
  if (std::ranges::count(text, ' ') >= 3) return true;
  for (char32_t c : unicode::code_points(text)) {
    if (is_kana_or_ideograph(c)) return true;
  }
  return false;
}

std::vector<std::string_view> distinct_words(std::string_view text) {
  std::vector<std::string_view> words;
  split_on(text, " ", words);
  std::ranges::sort(words);
  words.erase(std::ranges::unique(words).begin(), words.end());
  return words;
}

bool similar_by_prefix(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto [shorter, longer] = a.size() <= b.size() ? std::pair(a, b) : std::pair(b, a);
  return char_count(shorter) >= 30 && longer.starts_with(shorter);
}

bool similar_by_words(size_t a_words, size_t b_words, size_t shared) {
  if (a_words < 5 || b_words < 5) return false;
  // shared / union >= 0.9, kept in integers so no rounding decides a borderline pair.
  return 10 * shared >= 9 * (a_words + b_words - shared);
}

bool similar(std::string_view a, std::string_view b) {
  if (similar_by_prefix(a, b)) return true;
  const std::vector<std::string_view> a_words = distinct_words(a);
  const std::vector<std::string_view> b_words = distinct_words(b);
  std::vector<std::string_view> shared;
  std::ranges::set_intersection(a_words, b_words, std::back_inserter(shared));
  return similar_by_words(a_words.size(), b_words.size(), shared.size());
}

std::string page_title(std::string_view window_title) {
  std::vector<std::string_view> segments = {window_title};
  for (std::string_view separator : {" \u2013 ", " \u2014 ", " - ", " | "}) {
    std::vector<std::string_view> finer;
    for (std::string_view segment : segments) split_on(segment, separator, finer);
    segments = std::move(finer);
  }
  std::string kept;
  bool first = true;
  for (std::string_view segment : segments) {
    const std::string s = search::terms::lowercase(unicode::trim_white_space(segment));
    if (is_browser(s)) break;
    if (is_size(s) || is_indicator(s)) continue;
    if (!first) kept.append(" - ");
    kept.append(segment);
    first = false;
  }
  return search::terms::lowercase(memory_identity::stable_title(kept));
}

std::array<std::string, 2> anchors(std::string_view folded) {
  std::vector<std::string_view> words;
  split_on(folded, " ", words);
  std::ranges::stable_sort(words, std::ranges::greater(), [](std::string_view word) { return char_count(word); });
  std::string first(unicode::first_characters(words[0], 8));
  std::string second = words.size() > 1 ? std::string(unicode::first_characters(words[1], 8)) : first;
  return {std::move(first), std::move(second)};
}

}  // namespace ombrix_memory::state_collapse
