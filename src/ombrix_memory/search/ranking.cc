#include "ombrix_memory/search/ranking.h"

#include <algorithm>
#include <compare>

#include "ombrix_base/try.h"

namespace ombrix_memory::search {

double average_length(std::span<const MatchCandidate> candidates) {
  if (candidates.empty()) return 1.0;
  double total = 0;
  for (const MatchCandidate& candidate : candidates) total += static_cast<double>(candidate.text.document_length());
  return total / static_cast<double>(candidates.size());
}

std::expected<std::vector<Ranked>, sqlite::SqliteError> rank(const terms::Scorer& scorer,
                                                             std::span<MatchCandidate> candidates, Ties ties,
                                                             size_t limit, const Checkpoint& checkpoint) {
  std::vector<Ranked> ranked;
  for (size_t i = 0; i < candidates.size(); ++i) {
    OMBRIX_TRY(checkpoint());
    const double score = scorer.score(candidates[i].text);
    if (score > 0) ranked.push_back({i, score});
  }
  std::ranges::sort(ranked, [&](const Ranked& a, const Ranked& b) {
    if (const auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
    const int64_t a_id = candidates[a.index].id, b_id = candidates[b.index].id;
    return ties == Ties::HigherIdFirst ? a_id > b_id : a_id < b_id;
  });
  if (ranked.size() > limit) ranked.resize(limit);
  return ranked;
}

}  // namespace ombrix_memory::search
