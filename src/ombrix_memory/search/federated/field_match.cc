#include "ombrix_memory/search/federated/field_match.h"

#include <set>

#include "ombrix_memory/search/query/words.h"
#include "ombrix_memory/search/terms/match_text.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/script.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::federated {
namespace {

namespace unicode = ombrix_redact::unicode;

// The alphanumeric runs of `text` in normalised form, CJK characters breaking
// them like punctuation.
void add_tokens(std::set<std::string>& tokens, std::string_view text) {
  std::string token;
  for (const char32_t c : unicode::code_points(terms::normalize(text))) {
    if (c != unicode::kInvalidByte && terms::script(c) == terms::Script::Word) {
      unicode::append_utf8(token, c);
    } else if (!token.empty()) {
      tokens.insert(std::move(token));
      token.clear();
    }
  }
  if (!token.empty()) tokens.insert(std::move(token));
}

std::string joined(std::span<const std::string_view> fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text.push_back(' ');
    text.append(fields[i]);
  }
  return text;
}

}  // namespace

FieldMatch match_fields(std::span<const terms::Concept> concepts, std::span<const std::string_view> fields) {
  const std::string_view head = fields.size() >= 2 ? fields[0] : std::string_view();
  const std::string_view body = fields.empty() ? std::string_view() : fields.back();
  terms::MatchText text(head, body);

  std::set<std::string> tokens;
  for (const std::string_view field : fields) add_tokens(tokens, field);

  FieldMatch match;
  size_t hits = 0;
  size_t exact = 0;
  for (const terms::Concept& wanted : concepts) {
    const bool hit = text.frequency(wanted) > 0;
    match.concept_hits.push_back(hit);
    hits += hit ? 1 : 0;
    const bool bounded = wanted.short_word || wanted.cjk;
    if (bounded ? hit : (wanted.word && tokens.contains(*wanted.word))) ++exact;
  }
  if (!concepts.empty()) {
    match.coverage = static_cast<double>(hits) / static_cast<double>(concepts.size());
    match.exact_coverage = static_cast<double>(exact) / static_cast<double>(concepts.size());
  }
  match.normalized_text = " " + query::normalize_words(joined(fields)) + " ";
  return match;
}

}  // namespace ombrix_memory::search::federated
