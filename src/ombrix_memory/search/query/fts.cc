#include "ombrix_memory/search/query/fts.h"

#include <algorithm>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::query {
namespace {

// The expressions of the concepts' words, in order, joined by " OR "; absent
// when no concept has a word.
template <class Expression>
std::optional<std::string> words_joined(std::span<const terms::Concept> concepts, Expression expression_of) {
  std::optional<std::string> joined;
  for (const terms::Concept& concept_ : concepts) {
    if (!concept_.word) continue;
    if (joined) {
      *joined += " OR ";
    } else {
      joined.emplace();
    }
    *joined += expression_of(*concept_.word);
  }
  return joined;
}

}  // namespace

void append_phrase(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string trigram_expression(std::string_view word) {
  std::string expression;
  append_phrase(expression, word);
  if (std::ranges::all_of(word, [](char c) { return c > 0x20 && c < 0x7F; })) {
    std::string wide;
    for (const char c : word) ombrix_redact::unicode::append_utf8(wide, 0xFF01 + static_cast<char32_t>(c - 0x21));
    expression += " OR ";
    append_phrase(expression, wide);
  }
  return expression;
}

std::optional<std::string> trigram_query(std::span<const terms::Concept> concepts) {
  return words_joined(concepts, trigram_expression);
}

std::vector<std::string> lexical_terms(std::string_view query) {
  std::vector<std::string> labels;
  for (terms::Concept& concept_ : terms::query_concepts(query)) labels.push_back(std::move(concept_.label));
  return labels;
}

std::optional<std::string> fts_query(std::string_view query) {
  return words_joined(terms::query_concepts(query), [](std::string_view word) {
    std::string phrase;
    append_phrase(phrase, word);
    return phrase;
  });
}

}  // namespace ombrix_memory::search::query
