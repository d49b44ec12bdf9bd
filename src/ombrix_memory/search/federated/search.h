#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/federated/finish.h"
#include "ombrix_memory/search/federated/hit.h"
#include "ombrix_memory/search/federated/options.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// The federated search: one recall question answered from every memory
// source. Eight lanes run in a fixed order on the caller's connection; their
// hits become candidates, are fused by reciprocal rank and finished into
// evidence-backed hits.
namespace ombrix_memory::search::federated {

// What a restricted caller may see, per source. Every lane keeps to its set.
struct Admitted {
  std::set<int64_t> events = {};
  std::set<int64_t> documents = {};
  std::set<int64_t> meeting_sessions = {};
  std::set<int64_t> sessions = {};  // session evidence outside it is dropped from candidates
  std::set<int64_t> imports = {};
  std::set<int64_t> notes = {};
};

// The work counters of the event full-text lane, passed through.
struct LexicalStats {
  uint64_t postings_us = 0;
  uint64_t posting_rows = 0;
  uint64_t hydrate_us = 0;
  uint64_t hydrated_rows = 0;
  uint64_t hydrated_bytes = 0;
  uint64_t rank_us = 0;
  uint64_t boost_us = 0;
};

struct FederatedSearchResult {
  std::vector<FederatedHit> hits = {};  // at most the limit, best first
  EventScores event_scores = {};        // event candidates by fused score, for the memory search's event hits
  size_t cold_partitions_visited = 0;
  size_t cold_vectors_scanned = 0;
  uint64_t elapsed_us = 0;  // the whole call
  LexicalStats lexical_stats = {};
  // Lane and hydration times, whole microseconds on the monotonic clock.
  uint64_t event_text_us = 0;
  uint64_t event_vectors_us = 0;
  uint64_t cold_us = 0;
  uint64_t documents_us = 0;
  uint64_t document_vectors_us = 0;
  uint64_t meetings_us = 0;
  uint64_t imports_us = 0;
  uint64_t notes_us = 0;
  uint64_t hydrate_events_us = 0;
  uint64_t hydrate_documents_us = 0;
  uint64_t hydrate_meetings_us = 0;
  uint64_t finish_us = 0;
  // With lexical_all_history, the event full-text lane's completeness flag.
  bool lexical_window_dropped = false;
};

// Answers `query` with at most `limit` hits. The vector lanes run only with
// an `embedding`; every lane asks for max(limit, candidate_floor) items, at
// most 100. Every lane keeps to [start_ms, min(end_ms, now_ms)) when either
// bound is given (a missing start reaching back to the first time), except
// the event full-text lane under lexical_all_history. `check` is called between the steps; its error, like any lane's,
// ends the search with no result. An empty query or a limit of 0 finds
// nothing without touching the memory.
std::expected<FederatedSearchResult, search_documents::SearchDocumentError> search_federated_in(
    sqlite::Connection& connection, std::string_view query, std::optional<std::span<const float>> embedding,
    int64_t now_ms, const FederatedSearchOptions& options, size_t limit, const std::optional<Admitted>& admitted,
    const CancelCheck& check);

}  // namespace ombrix_memory::search::federated
