#include "ombrix_memory/search/federated/search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "ombrix_base/try.h"
#include "ombrix_memory/document_vector.h"
#include "ombrix_memory/memory_import/recall.h"
#include "ombrix_memory/memory_notes/search.h"
#include "ombrix_memory/search/documents/search.h"
#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/federated/document_candidates.h"
#include "ombrix_memory/search/federated/event_candidates.h"
#include "ombrix_memory/search/federated/import_candidates.h"
#include "ombrix_memory/search/federated/meeting_candidates.h"
#include "ombrix_memory/search/federated/note_candidates.h"
#include "ombrix_memory/search/federated/rank.h"
#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/retrieval/cold_partitions.h"
#include "ombrix_memory/search/retrieval/meetings.h"
#include "ombrix_memory/vector.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::federated {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxLaneLimit = 100;

class Stopwatch {
 public:
  uint64_t micros() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
    return elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
  }

 private:
  Clock::time_point started_ = Clock::now();
};

// Which lanes run and over which document kinds: a required cue narrows
// them to its category, otherwise the caller's document scope decides.
struct LanePlan {
  uint8_t document_scope;
  bool meetings;
  bool imports_and_notes;
};

LanePlan plan_lanes(const FederatedSearchOptions& options) {
  if (options.cue_mode == CueMode::Required) {
    // The document scope of each cue category: meetings, commitments, briefs,
    // people, projects, threads, period summaries.
    constexpr std::array<uint8_t, 7> kCueScopes = {1, 2, 3, 5, 6, 7, 4};
    const uint8_t scope = options.source_cue < kCueScopes.size() ? kCueScopes[options.source_cue] : 0;
    return {scope, options.source_cue == 0, false};
  }
  const uint8_t scope = options.document_scope;
  return {scope, true, scope == 0 || scope == 2 || scope == 5 || scope == 6};
}

// A vector hit only counts when its distance is a number no further than 1.
std::vector<vector::VectorHit> near_enough(std::vector<vector::VectorHit> hits, const std::set<int64_t>* admitted) {
  std::erase_if(hits, [&](const vector::VectorHit& hit) {
    return !std::isfinite(hit.distance) || hit.distance > 1.0f || (admitted && !admitted->contains(hit.rowid));
  });
  return hits;
}

template <class T>
std::optional<std::set<T>> optional_set(const std::optional<Admitted>& admitted, std::set<T> Admitted::*member) {
  return admitted ? std::optional<std::set<T>>((*admitted).*member) : std::nullopt;
}

}  // namespace

std::expected<FederatedSearchResult, search_documents::SearchDocumentError> search_federated_in(
    sqlite::Connection& connection, std::string_view query, std::optional<std::span<const float>> embedding,
    int64_t now_ms, const FederatedSearchOptions& options, size_t limit, const std::optional<Admitted>& admitted,
    const CancelCheck& check) {
  OMBRIX_TRY(check());
  const Stopwatch whole;
  FederatedSearchResult result;
  if (limit == 0 || ombrix_redact::unicode::trim_white_space(query).empty()) {
    result.elapsed_us = whole.micros();
    return result;
  }

  const size_t lane_limit = std::min(std::max(limit, options.candidate_floor), kMaxLaneLimit);
  const int64_t end_ms = options.end_ms ? std::min(*options.end_ms, now_ms) : now_ms;
  // An end alone bounds the lanes too: a question about what happened before
  // a time must not be answered with what came after it.
  const std::optional<events::Window> window =
      options.start_ms || options.end_ms
          ? std::optional(events::Window{options.start_ms.value_or(std::numeric_limits<int64_t>::min()), end_ms})
          : std::nullopt;
  const std::optional<int64_t> document_end = options.end_ms ? std::optional(end_ms) : std::nullopt;
  const LanePlan lanes = plan_lanes(options);
  // Lanes that could run long take the caller's check only for a restricted
  // caller, whose answer must never be cut short silently.
  const CancelCheck& lane_check = admitted ? check : CancelCheck(never_cancelled);

  // Event full text.
  Stopwatch watch;
  const events::EventSearchResult lexical = OMBRIX_TRY(
      events::search_events_in(connection, query, options.lexical_all_history ? std::nullopt : window, lane_limit,
                               optional_set(admitted, &Admitted::events), lane_check));
  result.event_text_us = watch.micros();
  result.lexical_stats = {lexical.postings_us,    lexical.posting_rows, lexical.hydrate_us, lexical.hydrated_rows,
                          lexical.hydrated_bytes, lexical.rank_us,      lexical.boost_us};
  result.lexical_window_dropped = options.lexical_all_history && lexical.complete;
  std::vector<int64_t> event_text_ids;
  for (const events::EventHit& hit : lexical.hits) event_text_ids.push_back(hit.event_id);

  // Event vectors and cold partitions.
  std::vector<vector::VectorHit> event_vectors;
  retrieval::ColdResult cold;
  if (embedding) {
    watch = Stopwatch();
    event_vectors = near_enough(
        OMBRIX_TRY(window ? vector::knn_range_scored(connection, *embedding, window->from_ms, window->to_ms, lane_limit)
                          : vector::knn_scored(connection, *embedding, lane_limit)),
        admitted ? &admitted->events : nullptr);
    result.event_vectors_us = watch.micros();
    if (options.include_cold) {
      watch = Stopwatch();
      cold = OMBRIX_TRY(retrieval::search_cold_partitions(
          connection, *embedding, options.start_ms.value_or(std::numeric_limits<int64_t>::min()), end_ms,
          options.max_cold_partitions, lane_limit));
      if (admitted) std::erase_if(cold.event_ids, [&](int64_t id) { return !admitted->events.contains(id); });
      result.cold_partitions_visited = cold.cold_partitions_visited;
      result.cold_vectors_scanned = cold.cold_vectors_scanned;
      result.cold_us = watch.micros();
    }
  }
  std::vector<int64_t> event_vector_ids;
  for (const vector::VectorHit& hit : event_vectors) event_vector_ids.push_back(hit.rowid);
  OMBRIX_TRY(check());

  // Search documents, by text and by vector.
  watch = Stopwatch();
  std::vector<DocumentLaneHit> document_text;
  for (const documents::DocumentCandidate& hit : OMBRIX_TRY(documents::search_documents_admitted(
           connection, query, {options.start_ms, document_end},
           static_cast<documents::DocumentKindFilter>(lanes.document_scope), lane_limit,
           optional_set(admitted, &Admitted::documents), lane_check))) {
    document_text.push_back({hit.id, hit.score});
  }
  result.documents_us = watch.micros();
  std::vector<DocumentLaneHit> document_vectors;
  if (embedding) {
    watch = Stopwatch();
    const std::vector<vector::VectorHit> nearest =
        near_enough(OMBRIX_TRY(document_vector::knn_filtered_scored(connection, *embedding, options.start_ms,
                                                                    document_end, lanes.document_scope, lane_limit)),
                    admitted ? &admitted->documents : nullptr);
    for (const vector::VectorHit& hit : nearest) document_vectors.push_back({hit.rowid, hit.distance});
    result.document_vectors_us = watch.micros();
  }

  // Meetings.
  std::vector<retrieval::MeetingSearchHit> meetings;
  if (lanes.meetings) {
    watch = Stopwatch();
    meetings = OMBRIX_TRY(admitted ? retrieval::search_meetings_admitted_in_range(
                                         connection, query, window, lane_limit, admitted->meeting_sessions, check)
                                   : retrieval::search_meetings_in(connection, query, window, lane_limit,
                                                                   std::nullopt, std::nullopt, never_cancelled));
    result.meetings_us = watch.micros();
  }

  // Imported memory.
  std::vector<memory_import::recall::ImportedMatch> imports;
  if (lanes.imports_and_notes) {
    watch = Stopwatch();
    imports = OMBRIX_TRY(memory_import::recall::search_imported_admitted(
        connection, query::lexical_terms(query), lane_limit, optional_set(admitted, &Admitted::imports),
        score_floor(options.min_score)));
    result.imports_us = watch.micros();
  }
  OMBRIX_TRY(check());

  // Hydration: every lane's hits become candidates.
  CandidateMap candidates;
  watch = Stopwatch();
  for (const std::vector<int64_t>* ids : {&event_text_ids, &event_vector_ids, &cold.event_ids}) {
    OMBRIX_TRY(hydrate_events(connection, query, options.excerpt_chars, *ids, candidates));
  }
  result.hydrate_events_us = watch.micros();
  if (admitted) {
    for (auto& [key, candidate] : candidates) {
      OMBRIX_TRY(check());
      std::erase_if(candidate.evidence, [&](const CanonicalEvidenceId& id) {
        return id.kind() == EvidenceKind::Session && !admitted->sessions.contains(id.id());
      });
    }
  }
  watch = Stopwatch();
  std::vector<int64_t> document_ids;
  for (const auto* hits : {&document_text, &document_vectors}) {
    for (const DocumentLaneHit& hit : *hits) document_ids.push_back(hit.document_id);
  }
  const std::set<int64_t> kept_documents = OMBRIX_TRY(
      hydrate_derived(connection, query, options, now_ms,
                      OMBRIX_TRY(search_documents::hydrate_documents_in(connection, document_ids, !admitted)),
                      candidates));
  result.hydrate_documents_us = watch.micros();
  watch = Stopwatch();
  const std::set<int64_t> kept_meetings =
      OMBRIX_TRY(hydrate_meetings(connection, query, options, now_ms, meetings, candidates));
  result.hydrate_meetings_us = watch.micros();
  hydrate_imported(query, options.excerpt_chars, imports, candidates);

  // User notes.
  if (lanes.imports_and_notes) {
    watch = Stopwatch();
    const std::vector<memory_notes::Note> notes = OMBRIX_TRY(memory_notes::search_in(
        connection, query, lane_limit, admitted.has_value(), optional_set(admitted, &Admitted::notes)));
    add_note_candidates(notes, query, options.excerpt_chars, candidates);
    result.notes_us = watch.micros();
  }
  OMBRIX_TRY(check());

  record_event_text_ranks(lexical.hits, candidates);
  record_event_vector_ranks(event_vectors, candidates);
  record_cold_ranks(cold.event_ids, candidates);
  record_document_text_ranks(document_text, kept_documents, candidates);
  record_document_vector_ranks(document_vectors, kept_documents, candidates);
  record_meeting_ranks(meetings, kept_meetings, candidates);
  record_import_ranks(imports, candidates);
  OMBRIX_TRY(check());

  watch = Stopwatch();
  FinishedHits finished = OMBRIX_TRY(finish_candidates(connection, query, now_ms, options, limit, candidates, check));
  result.finish_us = watch.micros();
  OMBRIX_TRY(check());
  result.hits = std::move(finished.hits);
  result.event_scores = std::move(finished.event_scores);
  result.elapsed_us = whole.micros();
  return result;
}

}  // namespace ombrix_memory::search::federated
