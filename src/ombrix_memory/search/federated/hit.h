#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/search/excerpt/passage.h"
#include "ombrix_memory/search/federated/evidence_id.h"
#include "ombrix_memory/search/federated/source.h"

// One finished result of a federated search: a cluster of candidates that
// share a session, or a single candidate, shown through its best member.
namespace ombrix_memory::search::federated {

struct FederatedHit {
  FederatedSourceId source_id;  // the representative's
  CandidateKind kind = {};      // the representative's
  double score = 0;             // never negative, never NaN or infinite
  std::optional<int64_t> first_at = std::nullopt;
  std::optional<int64_t> last_at = std::nullopt;
  // Per lane, the best 1-based rank any member received.
  std::optional<size_t> event_text_rank = std::nullopt;
  std::optional<size_t> document_text_rank = std::nullopt;
  std::optional<size_t> document_vector_rank = std::nullopt;
  std::optional<size_t> meeting_rank = std::nullopt;
  std::optional<size_t> event_vector_rank = std::nullopt;
  std::optional<size_t> cold_rank = std::nullopt;
  std::optional<size_t> import_rank = std::nullopt;
  std::vector<FederatedSource> sources = {};        // ascending, distinct
  std::vector<CanonicalEvidenceId> evidence = {};   // ascending, distinct
  std::string title = {};
  std::string excerpt = {};
  std::optional<excerpt::Passage> best_passage = std::nullopt;
  double prior_score = 0;
  double exact_coverage = 0;
  double best_lexical_quality = 0;
  double anchor_coverage = 1.0;
  size_t anchor_count = 0;
  bool lexical_hit = false;
  bool vector_hit = false;
  bool cold_hit = false;
  bool evidence_verified = false;

  // Up to `limit` event ids behind the hit, primary first: its own event for
  // an event hit, else its largest event evidence id; then the other event
  // evidence ids, largest first.
  std::vector<int64_t> event_ids(size_t limit) const;
};

// The order of results: score descending (total order), then kind rank, then
// source id.
bool ranks_before(const FederatedHit& a, const FederatedHit& b);

}  // namespace ombrix_memory::search::federated
