#include "ombrix_memory/entity_names.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::entity_names {
namespace {

namespace unicode = ombrix_redact::unicode;

// Scripts written without spaces, where two characters already make a word.
bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool long_enough(std::string_view word) {
  size_t characters = 0;
  bool cjk = false;
  for (size_t pos = 0; pos < word.size(); ++characters) {
    const unicode::Decoded c = unicode::decode_at(word, pos);
    cjk = cjk || is_cjk(c.code_point);
    pos += c.length;
  }
  return characters >= 3 || (cjk && characters >= 2);
}

std::vector<std::string_view> words_of(std::span<const std::string> keys) {
  std::vector<std::string_view> words;
  for (std::string_view key : keys) {
    size_t start = 0;
    while (start <= key.size()) {
      const size_t space = std::min(key.find(' ', start), key.size());
      const std::string_view word = key.substr(start, space - start);
      if (long_enough(word)) words.push_back(word);
      start = space + 1;
    }
  }
  return words;
}

}  // namespace

std::vector<std::string> parse_aliases(std::optional<std::string_view> column) {
  std::vector<std::string> aliases;
  if (!column) return aliases;
  const nlohmann::json parsed = nlohmann::json::parse(*column, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return aliases;
  for (const nlohmann::json& element : parsed) {
    if (element.is_string()) aliases.push_back(element.get<std::string>());
  }
  return aliases;
}

bool related(std::span<const std::string> keys, std::span<const std::string> other_keys) {
  for (const std::string& key : keys) {
    if (!key.empty() && std::ranges::find(other_keys, key) != other_keys.end()) return true;
  }
  const std::vector<std::string_view> words = words_of(keys);
  const std::vector<std::string_view> other_words = words_of(other_keys);
  for (std::string_view word : words) {
    for (std::string_view other : other_words) {
      if (word.starts_with(other) || other.starts_with(word)) return true;
    }
  }
  return false;
}

}  // namespace ombrix_memory::entity_names
