#include "ombrix_memory/entity_names.h"

#include <nlohmann/json.hpp>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <algorithm>
#include <array>
#include <set>

#include "ombrix_memory/memory_identity/entity_name_key.h"
#include "ombrix_memory/search/terms/normalize.h"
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
    const std::vector<std::string_view> of_key = related_words(key);
    words.insert(words.end(), of_key.begin(), of_key.end());
  }
  return words;
}

// Whether some character of `text` satisfies `holds`.
template <class Predicate>
bool any_character(std::string_view text, Predicate holds) {
  return unicode::skip_while(text, 0, [&](char32_t c) { return !holds(c); }) < text.size();
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_word_character(char32_t c) { return unicode::is_alphabetic(c) || unicode::is_numeric(c); }

// The full upper-case mapping of the whole text (a sharp s becomes "SS").
std::string upper(std::string_view text) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                            status);
  return U_SUCCESS(status) ? out : std::string();
}

// Characters that make a spelling a label, a handle or a list rather than a name.
bool rules_out_name(char32_t c) {
  static constexpr std::u32string_view kMarks = U"@()/:|\u00B7\u2013\u2014\u2022";
  return (c >= '0' && c <= '9') || is_control(c) || kMarks.find(c) != std::u32string_view::npos;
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

std::optional<std::string> stored_list(std::span<const std::string> names) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& name : names) list.push_back(name);
  try {
    return list.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string_view> related_words(std::string_view key) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= key.size()) {
    const size_t space = std::min(key.find(' ', start), key.size());
    const std::string_view word = key.substr(start, space - start);
    if (long_enough(word)) words.push_back(word);
    start = space + 1;
  }
  return words;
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

bool flat_case(std::string_view name) {
  const auto not_letter = [](char32_t c) {
    const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return !ascii_letter && !(c >= 0xAA && unicode::is_alphabetic(c));
  };
  if (unicode::skip_while(name, 0, not_letter) == name.size()) return false;
  return name == search::terms::lowercase(name) || name == upper(name);
}

bool better_case(std::string_view current, std::string_view candidate) {
  return flat_case(current) && !flat_case(candidate) &&
         memory_identity::entity_name_key(current) == memory_identity::entity_name_key(candidate);
}

bool better_name(std::string_view current, std::string_view candidate) {
  const size_t words = unicode::split_white_space(candidate).size();
  if (words == 0 || words > 4) return false;
  if (any_character(candidate, rules_out_name)) return false;
  if (better_case(current, candidate)) return true;
  const std::string current_key = memory_identity::entity_name_key(current);
  const std::string candidate_key = memory_identity::entity_name_key(candidate);
  if (current_key == candidate_key) return false;
  if (words <= unicode::split_white_space(current).size() || current_key.empty()) return false;
  return !word_contexts(candidate_key, current_key).empty();
}

std::string fullest(std::string_view current, std::span<const std::string> candidates) {
  std::string_view best = current;
  for (const std::string& candidate : candidates) {
    if (better_name(best, candidate)) best = candidate;
  }
  return std::string(unicode::trim_white_space(best));
}

std::vector<std::string> union_names(std::span<const std::string> names, std::string_view primary_key) {
  constexpr size_t kMaxNames = 12;
  constexpr size_t kMaxBytes = 80;
  std::vector<std::string> out;
  std::set<std::string> keys;
  for (const std::string& name : names) {
    const std::string_view trimmed = unicode::trim_white_space(name);
    if (trimmed.empty() || trimmed.size() > kMaxBytes || any_character(trimmed, is_control)) continue;
    std::string key = memory_identity::entity_name_key(trimmed);
    if (key.empty() || key == primary_key || !keys.insert(std::move(key)).second) continue;
    out.emplace_back(trimmed);
    if (out.size() == kMaxNames) break;
  }
  return out;
}

std::vector<std::pair<std::string_view, std::string_view>> word_contexts(std::string_view text,
                                                                         std::string_view needle) {
  std::vector<std::pair<std::string_view, std::string_view>> found;
  if (needle.empty()) return found;
  const bool cjk = any_character(needle, is_cjk);
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at)) {
    const size_t end = at + needle.size();
    const bool starts_word = at == 0 || !is_word_character(unicode::decode_before(text, at).code_point);
    const bool ends_word = end == text.size() || !is_word_character(unicode::decode_at(text, end).code_point);
    if (cjk || (starts_word && ends_word)) found.emplace_back(text.substr(0, at), text.substr(end));
    at = end;
  }
  return found;
}

bool source_file_extension(std::string_view extension) {
  static constexpr std::array<std::string_view, 16> kExtensions = {
      "rs", "ts", "py", "md", "sh", "tsx", "jsx", "yml", "sql", "css", "json", "toml", "yaml", "html", "lock", "swift",
  };
  return std::ranges::find(kExtensions, extension) != kExtensions.end();
}

}  // namespace ombrix_memory::entity_names
