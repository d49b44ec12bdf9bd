#include "ombrix_memory/memory_identity/stable_title.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::memory_identity {
namespace {

namespace unicode = ombrix_redact::unicode;

constexpr std::array<std::string_view, 10> kUnitWords = {
    "new", "item", "items", "unread", "message", "messages", "mention", "mentions", "notification", "notifications"};

constexpr std::array<std::string_view, 6> kSeparators = {"-", "|", "\u00B7", "\u2013", "\u2014", "\u2022"};

bool is_unit_word(std::string_view word) {
  return std::find(kUnitWords.begin(), kUnitWords.end(), word) != kUnitWords.end();
}

bool is_separator(std::string_view token) {
  return std::find(kSeparators.begin(), kSeparators.end(), token) != kSeparators.end();
}

bool is_title_decoration(char32_t c) {
  return unicode::is_white_space(c) || c == U'*' || c == U',' || c == U'-' || c == U':' || c == U'|' ||
         c == U'\u00B7' || c == U'\u2013' || c == U'\u2014' || c == U'\u2022' || c == U'\u25CF';
}

// A first token such as "(3)", "[12]" or "(99+),".
bool is_leading_count(std::string_view token) {
  while (!token.empty() && (token.back() == ';' || token.back() == ',')) token.remove_suffix(1);
  if (token.size() <= 1) return false;
  const bool bracketed =
      (token.front() == '(' && token.back() == ')') || (token.front() == '[' && token.back() == ']');
  return bracketed && is_count(token.substr(1, token.size() - 2));
}

// The tokens left once counts and the unit words that follow them are dropped.
std::vector<std::string_view> without_counts(const std::vector<std::string_view>& tokens) {
  std::vector<std::string_view> kept;
  size_t i = 0;
  if (!tokens.empty() && is_leading_count(tokens[0])) i = 1;
  while (i < tokens.size()) {
    if (is_count(tokens[i]) && i + 1 < tokens.size()) {
      const std::string next = word_of(tokens[i + 1]);
      if (next == "new") {
        i += (i + 2 < tokens.size() && is_unit_word(word_of(tokens[i + 2]))) ? 3 : 2;
        continue;
      }
      if (is_unit_word(next)) {
        i += 2;
        continue;
      }
    }
    kept.push_back(tokens[i]);
    ++i;
  }
  return kept;
}

}  // namespace

bool is_count(std::string_view token) {
  while (!token.empty() && (token.back() == '+' || token.back() == ',' || token.back() == ';')) {
    token.remove_suffix(1);
  }
  if (token.empty()) return false;
  bool digit = false;
  for (char c : token) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != ',') {
      return false;
    }
  }
  return digit;
}

std::string word_of(std::string_view token) {
  return search::terms::lowercase(unicode::trim_if(token, [](char32_t c) { return !unicode::is_alphanumeric(c); }));
}

std::string stable_title(std::string_view title) {
  std::vector<std::string_view> copied;
  for (std::string_view token : without_counts(unicode::split_white_space(title))) {
    if (is_separator(token) && (copied.empty() || is_separator(copied.back()))) continue;
    copied.push_back(token);
  }
  while (!copied.empty() && is_separator(copied.back())) copied.pop_back();

  std::string joined;
  for (std::string_view token : copied) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(token);
  }
  return search::terms::lowercase(unicode::trim_if(joined, is_title_decoration));
}

}  // namespace ombrix_memory::memory_identity
