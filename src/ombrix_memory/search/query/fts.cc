#include "ombrix_memory/search/query/fts.h"

#include "ombrix_memory/search/terms/concepts.h"

namespace ombrix_memory::search::query {

void append_phrase(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::vector<std::string> lexical_terms(std::string_view query) {
  std::vector<std::string> labels;
  for (terms::Concept& concept_ : terms::query_concepts(query)) labels.push_back(std::move(concept_.label));
  return labels;
}

std::optional<std::string> fts_query(std::string_view query) {
  std::optional<std::string> expression;
  for (const terms::Concept& concept_ : terms::query_concepts(query)) {
    if (!concept_.word) continue;
    if (expression) {
      *expression += " OR ";
    } else {
      expression.emplace();
    }
    append_phrase(*expression, *concept_.word);
  }
  return expression;
}

}  // namespace ombrix_memory::search::query
