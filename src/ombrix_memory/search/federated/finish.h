#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_memory/search/federated/candidate.h"
#include "ombrix_memory/search/federated/hit.h"
#include "ombrix_memory/search/federated/options.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Finishing: the last step of a federated search, which proves every
// candidate's evidence, weighs candidates by anchors, cue, recency and
// source, groups those of one session into one hit, and orders the hits.
namespace ombrix_memory::search::federated {

using EventScores = std::vector<std::pair<int64_t, double>>;

struct FinishedHits {
  std::vector<FederatedHit> hits = {};  // at most the limit, best first
  EventScores event_scores = {};        // event candidates by fused score, at most the limit
};

// Consumes `candidates` (left empty). An error of an evidence lookup or of
// `check` ends finishing with no hits.
std::expected<FinishedHits, sqlite::SqliteError> finish_candidates(sqlite::Connection& connection,
                                                                   std::string_view query, int64_t now_ms,
                                                                   const FederatedSearchOptions& options,
                                                                   size_t limit, CandidateMap& candidates,
                                                                   const CancelCheck& check);

// Whether a document scope shows hits of `kind`: every kind under scope 0;
// otherwise only its documents (and meetings under scope 1), with notes and
// imports also under the people, project and commitment scopes.
bool scope_admits(uint8_t document_scope, CandidateKind kind);

// The recency lift of an item last active at `time_ms`: up to 10 %, halving
// every 14 days of age; items in the future get the whole lift.
double recency_factor(int64_t now_ms, int64_t time_ms);

}  // namespace ombrix_memory::search::federated
