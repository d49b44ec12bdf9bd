#include "ombrix_memory/search/documents/search.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/documents/fts_candidates.h"
#include "ombrix_memory/search/documents/hydrate.h"
#include "ombrix_memory/search/documents/substring_candidates.h"
#include "ombrix_memory/search/entity_boosts.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/ranking.h"
#include "ombrix_memory/search/terms/bm25.h"
#include "ombrix_memory/search/terms/concepts.h"

namespace ombrix_memory::search::documents {
namespace {

using search_documents::SearchDocumentError;

// In how many candidates each concept occurs: the search reads no statistics
// of the whole projection.
std::expected<std::vector<double>, sqlite::SqliteError> candidate_frequencies(
    std::span<const terms::Concept> concepts, std::span<MatchCandidate> candidates, const Checkpoint& checkpoint) {
  std::vector<double> frequencies(concepts.size(), 0.0);
  for (MatchCandidate& candidate : candidates) {
    OMBRIX_TRY(checkpoint());
    for (size_t i = 0; i < concepts.size(); ++i) {
      if (candidate.text.frequency(concepts[i]) > 0) frequencies[i] += 1;
    }
  }
  return frequencies;
}

}  // namespace

std::expected<std::vector<DocumentCandidate>, SearchDocumentError> search_documents_admitted(
    sqlite::Connection& db, std::string_view query, const DocumentWindow& window, DocumentKindFilter filter,
    size_t limit, const std::optional<std::set<int64_t>>& admitted, const Checkpoint& checkpoint) {
  OMBRIX_TRY(checkpoint());
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  if (concepts.empty() || (admitted && admitted->empty())) return {};

  std::vector<int64_t> ids;
  if (const auto expression = query::trigram_query(concepts)) {
    for (const DocumentCandidate& found :
         OMBRIX_TRY(search_documents_fts_admitted(db, *expression, window, filter, admitted))) {
      ids.push_back(found.id);
    }
  }
  if (needs_substring_scan(concepts)) {
    const std::vector<int64_t> found = OMBRIX_TRY(substring_candidate_ids(db, concepts, window, filter, admitted));
    ids.insert(ids.end(), found.begin(), found.end());
  }
  std::ranges::sort(ids);
  const auto [first, last] = std::ranges::unique(ids);
  ids.erase(first, last);
  if (ids.empty()) return {};

  KeptDocuments kept = OMBRIX_TRY(read_kept_documents(db, ids, window, filter, checkpoint));
  const std::vector<double> frequencies = OMBRIX_TRY(candidate_frequencies(concepts, kept.texts, checkpoint));
  const double corpus = static_cast<double>(kept.texts.size() + 1);
  const std::vector<double> boosts =
      admitted ? std::vector<double>(concepts.size(), 1.0) : OMBRIX_TRY(entity_boosts_in(db, concepts));
  terms::Scorer scorer(query, concepts, frequencies, corpus, average_length(kept.texts));
  apply_entity_boosts(scorer, boosts);

  std::vector<DocumentCandidate> found;
  for (const Ranked& hit : OMBRIX_TRY(rank(scorer, kept.texts, Ties::LowerIdFirst, limit, checkpoint))) {
    found.push_back({.id = kept.texts[hit.index].id, .score = -hit.score, .kind = kept.kinds[hit.index]});
  }
  return found;
}

}  // namespace ombrix_memory::search::documents
