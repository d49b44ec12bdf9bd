#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// People and projects reach the memory under many spellings; these rules read
// stored name lists and tell whether two entities may be one. Names are
// compared through memory_identity::entity_name_key.
namespace ombrix_memory::entity_names {

// The string elements, in order and exactly as stored, of an `aliases`,
// `emails` or `handles` column holding a JSON array. NULL, broken JSON, any
// other JSON value, and elements that are not strings give nothing: a damaged
// column never fails a read.
std::vector<std::string> parse_aliases(std::optional<std::string_view> column);

// Whether two entities, each given by the keys of its name and aliases, may be
// the same: they share a non-empty key, or a word of a key of one equals or is
// a prefix of a word of a key of the other ("nora" and "noravale"). Words
// shorter than 3 characters (2 for words holding kana, CJK ideographs or Hangul
// syllables) take no part.
bool related(std::span<const std::string> keys, std::span<const std::string> other_keys);

}  // namespace ombrix_memory::entity_names
