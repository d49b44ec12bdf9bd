#include "ombrix_memory/search/federated/event_candidates.h"

#include <algorithm>
#include <array>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/excerpt/window.h"

namespace ombrix_memory::search::federated {
namespace {

constexpr std::array<std::string_view, 8> kConnectorSources = {"gcal",   "gmail",  "slack",   "notion",
                                                              "github", "linear", "granola", "meeting"};
constexpr std::array<std::string_view, 3> kScreenSources = {"screen_ocr", "screen_text", "user_screenshot"};

std::expected<EventRow, sqlite::SqliteError> read_row(const sqlite::Statement& row, int64_t id) {
  EventRow event{.id = id};
  event.ts = OMBRIX_TRY(row.column_int64(0));
  event.source = OMBRIX_TRY(row.column_text(1));
  event.window_title = OMBRIX_TRY(row.column_optional_text(2));
  event.content = OMBRIX_TRY(row.column_text(3));
  event.session_id = OMBRIX_TRY(row.column_optional_int64(4));
  return event;
}

}  // namespace

double event_source_weight(std::string_view source) {
  if (std::ranges::find(kConnectorSources, source) != kConnectorSources.end()) return 1.05;
  if (std::ranges::find(kScreenSources, source) != kScreenSources.end()) return 0.85;
  return 1.0;
}

void add_event_candidate(std::string_view query, size_t excerpt_chars, std::span<const terms::Concept> concepts,
                         const EventRow& row, CandidateMap& candidates) {
  EvidenceSet evidence{CanonicalEvidenceId::of(EvidenceKind::Event, row.id)};
  if (row.session_id) evidence.insert(CanonicalEvidenceId::of(EvidenceKind::Session, *row.session_id));
  const std::string_view window_title = row.window_title ? std::string_view(*row.window_title) : std::string_view();
  const std::array<std::string_view, 2> fields = {window_title, row.content};
  const CandidateKey key{CandidateTag::Event, row.id};
  candidates.insert_or_assign(
      key, Candidate{
               .start_ms = row.ts,
               .end_ms = row.ts,
               .key = key,
               .title = row.window_title.value_or(row.source),
               .excerpt = excerpt::window(row.content, query, excerpt_chars, excerpt_chars / 3),
               .field_match = match_fields(concepts, fields),
               .passage = excerpt::passage(row.id, row.content, query),
               .source_id = FederatedSourceId::event(row.id),
               .kind = {CandidateTag::Event},
               .evidence = std::move(evidence),
               .prior_score = 1.0,
               .source_weight = event_source_weight(row.source),
           });
}

std::expected<void, sqlite::SqliteError> hydrate_events(sqlite::Connection& connection, std::string_view query,
                                                        size_t excerpt_chars, std::span<const int64_t> event_ids,
                                                        CandidateMap& candidates) {
  if (event_ids.empty()) return {};
  const std::vector<terms::Concept> concepts = terms::query_concepts(query);
  auto statement = OMBRIX_TRY(connection.prepare_cached(
      "SELECT ts, source, window_title, content, session_id FROM event_log WHERE id = ?1"));
  for (const int64_t id : event_ids) {
    if (candidates.contains({CandidateTag::Event, id})) continue;
    statement.reset();
    OMBRIX_TRY(statement.bind(1, id));
    if (!OMBRIX_TRY(statement.step())) continue;
    add_event_candidate(query, excerpt_chars, concepts, OMBRIX_TRY(read_row(statement, id)), candidates);
  }
  return {};
}

}  // namespace ombrix_memory::search::federated
