#include "ombrix_memory/search/federated/context_rank.h"

#include <algorithm>

#include "ombrix_memory/search/terms/normalize.h"

namespace ombrix_memory::search::federated {
namespace {

bool found_by_meaning(const FederatedHit& hit) {
  return hit.event_vector_rank || hit.document_vector_rank || hit.cold_rank;
}

bool mentions_any(const FederatedHit& hit, std::span<const std::string> words) {
  const std::string text = terms::lowercase(hit.title + " " + hit.excerpt);
  return std::ranges::any_of(words, [&](const std::string& word) { return text.find(word) != std::string::npos; });
}

}  // namespace

std::vector<FederatedHit> rank_context_hits(std::span<const std::string> words, std::vector<FederatedHit> hits,
                                            size_t limit) {
  std::erase_if(hits, [&](const FederatedHit& hit) { return !found_by_meaning(hit) && !mentions_any(hit, words); });
  std::ranges::stable_sort(hits, ranks_before);
  if (hits.size() > limit) hits.erase(hits.begin() + static_cast<std::ptrdiff_t>(limit), hits.end());
  return hits;
}

}  // namespace ombrix_memory::search::federated
