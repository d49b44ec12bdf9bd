#include "ombrix_memory/search/federated/meeting_candidates.h"

#include <algorithm>
#include <array>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/excerpt/window.h"
#include "ombrix_memory/search/federated/evidence.h"

namespace ombrix_memory::search::federated {
namespace {

struct SessionRow {
  std::optional<int64_t> ended_at;
  double confidence;
};

std::expected<std::optional<SessionRow>, sqlite::SqliteError> read_session(sqlite::Connection& connection,
                                                                         int64_t session_id) {
  return connection.query_optional_row(
      "SELECT ended_at, confidence FROM sessions WHERE id = ?1",
      [](const sqlite::Statement& row) -> std::expected<SessionRow, sqlite::SqliteError> {
        return SessionRow{OMBRIX_TRY(row.column_optional_int64(0)), OMBRIX_TRY(row.column_double(1))};
      },
      session_id);
}

// The session itself, then its transcript lines that count, notes, recaps and events.
std::expected<EvidenceSet, sqlite::SqliteError> session_evidence(sqlite::Connection& connection,
                                                                 int64_t session_id) {
  EvidenceSet evidence{CanonicalEvidenceId::of(EvidenceKind::Session, session_id)};
  OMBRIX_TRY(collect_numeric_evidence(connection,
                                      "SELECT id FROM transcript_segments WHERE session_id = ?1 AND excluded = 0 "
                                      "ORDER BY id",
                                      session_id, EvidenceKind::TranscriptSegment, evidence));
  OMBRIX_TRY(collect_numeric_evidence(connection, "SELECT id FROM session_notes WHERE session_id = ?1 ORDER BY id",
                                      session_id, EvidenceKind::SessionNote, evidence));
  OMBRIX_TRY(collect_numeric_evidence(connection, "SELECT id FROM meeting_recaps WHERE session_id = ?1 ORDER BY id",
                                      session_id, EvidenceKind::MeetingRecap, evidence));
  OMBRIX_TRY(collect_numeric_evidence(connection, "SELECT id FROM event_log WHERE session_id = ?1 ORDER BY id",
                                      session_id, EvidenceKind::Event, evidence));
  return evidence;
}

}  // namespace

std::expected<std::set<int64_t>, sqlite::SqliteError> hydrate_meetings(
    sqlite::Connection& connection, std::string_view query, const FederatedSearchOptions& options, int64_t now_ms,
    std::span<const retrieval::MeetingSearchHit> hits, CandidateMap& candidates) {
  const double floor = score_floor(options.min_score);
  const int64_t upper_ms = options.end_ms ? std::min(*options.end_ms, now_ms) : now_ms;
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  std::set<int64_t> kept;
  for (const retrieval::MeetingSearchHit& hit : hits) {
    if (hit.started_at >= upper_ms || (options.start_ms && hit.started_at < *options.start_ms)) continue;
    const std::optional<SessionRow> session = OMBRIX_TRY(read_session(connection, hit.session_id));
    if (!session) continue;
    EvidenceSet evidence = OMBRIX_TRY(session_evidence(connection, hit.session_id));
    if (session->confidence < floor) continue;
    kept.insert(hit.session_id);
    std::string title = hit.title.value_or("Meeting");
    const std::array<std::string_view, 2> fields = {title, hit.text};
    FieldMatch field_match = match_fields(concepts, fields);
    const CandidateKey key{CandidateTag::Meeting, hit.session_id};
    candidates.insert_or_assign(
        key, Candidate{
                 .start_ms = hit.started_at,
                 .end_ms = session->ended_at.value_or(hit.started_at),
                 .key = key,
                 .title = std::move(title),
                 .excerpt = excerpt::window(hit.text, query, options.excerpt_chars, options.excerpt_chars / 3),
                 .field_match = std::move(field_match),
                 .source_id = FederatedSourceId::meeting(hit.session_id),
                 .kind = {CandidateTag::Meeting},
                 .evidence = std::move(evidence),
                 .prior_score = session->confidence,
                 .source_weight = 1.1,
             });
  }
  return kept;
}

}  // namespace ombrix_memory::search::federated
