#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// The compact JSON array text of a name list, as the `aliases`, `emails` and
// `handles` columns store it; none when a name is not valid UTF-8.
std::optional<std::string> stored_list(std::span<const std::string> names);

// Whether two entities, each given by the keys of its name and aliases, may be
// the same: they share a non-empty key, or a word of a key of one equals or is
// a prefix of a word of a key of the other ("nora" and "noravale"). Words
// shorter than 3 characters (2 for words holding kana, CJK ideographs or Hangul
// syllables) take no part.
bool related(std::span<const std::string> keys, std::span<const std::string> other_keys);
// The words of one key that `related` compares, in order: its parts between
// single spaces that are long enough.
std::vector<std::string_view> related_words(std::string_view key);

// Whether `name` holds a letter and is written in one case ("acme", "ACME 2").
bool flat_case(std::string_view name);
// Whether `candidate` is `current` better capitalised: the same key, `current`
// in one case and `candidate` not. A mixed spelling never loses to a flat one.
bool better_case(std::string_view current, std::string_view candidate);
// Whether `candidate`, as given, should replace `current` as an entity's name:
// a name of one to four words, free of digits, addresses and separators, that
// is `current` better capitalised or extends it by whole words ("Nora" becomes
// "Nora Vale", "Ann" never "Annabel Lee").
bool better_name(std::string_view current, std::string_view candidate);
// `current` replaced in turn by every candidate that is a better name than the
// best so far, trimmed.
std::string fullest(std::string_view current, std::span<const std::string> candidates);

// A stored name list (aliases, emails, handles) from `names` in order: each
// trimmed, 1 to 80 bytes without control characters, the first spelling of
// every key, never the key `primary_key` of the entity's own name (the empty
// text excludes nothing), at most 12. The shared design calls it `union`.
std::vector<std::string> union_names(std::span<const std::string> names, std::string_view primary_key);

// The whole-word occurrences of `needle` in `text`, left to right without
// overlap, each as (text before it, text after it): no letter or digit may
// touch either end, unless the needle holds a CJK character.
std::vector<std::pair<std::string_view, std::string_view>> word_contexts(std::string_view text,
                                                                         std::string_view needle);

// Whether a lower-case file extension (no dot) names source code or a project
// file ("rs", "md", "json", ...).
bool source_file_extension(std::string_view extension);

}  // namespace ombrix_memory::entity_names
