#include "ombrix_memory/search/federated/hit.h"

#include <cmath>
#include <compare>

namespace ombrix_memory::search::federated {

std::vector<int64_t> FederatedHit::event_ids(size_t limit) const {
  std::vector<int64_t> ids;
  if (limit == 0) return ids;
  const bool event_hit = source_id.tag() == CandidateTag::Event;
  if (event_hit) ids.push_back(source_id.id());
  for (auto it = evidence.rbegin(); it != evidence.rend() && ids.size() < limit; ++it) {
    if (it->kind() != EvidenceKind::Event) continue;
    if (event_hit && it->id() == source_id.id()) continue;
    ids.push_back(it->id());
  }
  return ids;
}

bool ranks_before(const FederatedHit& a, const FederatedHit& b) {
  if (const auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
  if (const int ra = kind_rank(a.kind), rb = kind_rank(b.kind); ra != rb) return ra < rb;
  return a.source_id < b.source_id;
}

}  // namespace ombrix_memory::search::federated
