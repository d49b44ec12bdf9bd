#include "ombrix_memory/search_documents/store.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::SqliteError;

constexpr size_t kTargets = 7;

// Per evidence target, in target order: its provenance column and the word a
// stored row without it fails with.
constexpr std::array<std::string_view, kTargets> kTargetColumns = {
    "event_id",         "session_id", "transcript_segment_id", "session_note_id",
    "meeting_recap_id", "brief_date", "feedback_event_id",
};
constexpr std::array<std::string_view, kTargets> kMissingTargetWords = {
    "event_evidence", "session_evidence", "transcript_evidence", "note_evidence",
    "recap_evidence", "brief_evidence",   "feedback_evidence",
};

constexpr std::string_view kUpsert =
    "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, period_start_ms, "
    "period_end_ms, confidence, generation_kind, generation_model, generated_at_ms, content_digest, "
    "source_updated_at_ms, is_dirty, dirty_at_ms, last_projected_at_ms, last_failure_class, created_at_ms, "
    "updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0, NULL, ?14, NULL, ?14, ?14) "
    "ON CONFLICT (source_table, source_id) DO UPDATE SET document_kind = excluded.document_kind, "
    "title = excluded.title, body = excluded.body, period_start_ms = excluded.period_start_ms, "
    "period_end_ms = excluded.period_end_ms, confidence = excluded.confidence, "
    "generation_kind = excluded.generation_kind, generation_model = excluded.generation_model, "
    "generated_at_ms = excluded.generated_at_ms, content_digest = excluded.content_digest, "
    "source_updated_at_ms = excluded.source_updated_at_ms, is_dirty = 0, dirty_at_ms = NULL, "
    "last_failure_class = NULL, last_projected_at_ms = excluded.last_projected_at_ms, "
    "updated_at_ms = excluded.updated_at_ms "
    "RETURNING id";

// Links that stay are left as they are, so an unchanged link costs no write.
constexpr std::string_view kDropOtherLinks =
    "DELETE FROM search_document_provenance WHERE document_id = ?1 AND (evidence_kind <> 'event' OR weight <> 1.0 "
    "OR event_id NOT IN (SELECT value FROM json_each(?2)))";
constexpr std::string_view kAddMissingEventLinks =
    "INSERT INTO search_document_provenance (document_id, evidence_kind, event_id, weight) "
    "SELECT ?1, 'event', j.value, 1.0 FROM json_each(?2) AS j WHERE NOT EXISTS (SELECT 1 FROM "
    "search_document_provenance AS p WHERE p.document_id = ?1 AND p.event_id = j.value)";

constexpr std::string_view kLoadEvidence =
    "SELECT evidence_kind, event_id, session_id, transcript_segment_id, session_note_id, meeting_recap_id, "
    "brief_date, feedback_event_id, weight FROM search_document_provenance WHERE document_id = ?1 "
    "ORDER BY evidence_kind, COALESCE(event_id, session_id, transcript_segment_id, session_note_id, "
    "meeting_recap_id, feedback_event_id), brief_date";

constexpr std::string_view kStoredDocument =
    "SELECT id, document_kind, title, body, period_start_ms, period_end_ms, confidence, generation_kind, "
    "generation_model, generated_at_ms, content_digest, source_updated_at_ms, is_dirty, last_failure_class "
    "FROM search_documents WHERE source_table = ?1 AND source_id = ?2";

bool blank(std::string_view text) { return ombrix_redact::unicode::trim_white_space(text).empty(); }

bool blank_model_name(const GenerationMeta& generation) {
  const std::optional<std::string_view> model = generation.model_name();
  return model && blank(*model);
}

std::expected<void, SearchDocumentError> validate(const BuiltDocument& document) {
  if (document.kind != document.source.kind()) return std::unexpected(SearchDocumentError::invalid("kind_source_pair"));
  if (blank(document.title) && blank(document.body)) return std::unexpected(SearchDocumentError::invalid("empty_text"));
  // Written so that NaN fails too.
  if (!(document.confidence >= 0.0 && document.confidence <= 1.0)) {
    return std::unexpected(SearchDocumentError::invalid("confidence"));
  }
  const bool bounded = document.period_start_ms && document.period_end_ms;
  const bool unbounded = !document.period_start_ms && !document.period_end_ms;
  if (!unbounded && !(bounded && *document.period_start_ms < *document.period_end_ms)) {
    return std::unexpected(SearchDocumentError::invalid("period_bounds"));
  }
  if (blank_model_name(document.generation)) return std::unexpected(SearchDocumentError::invalid("generation_model"));
  for (const EvidenceRef& evidence : document.evidence) {
    if (!(evidence.weight() > 0.0 && evidence.weight() <= 1.0)) {
      return std::unexpected(SearchDocumentError::invalid("evidence_weight"));
    }
  }
  return {};
}

// The event ids of a list of whole-weight events, each once, as a JSON array;
// none when the list holds anything else, or an event twice.
std::optional<std::string> whole_event_ids(const std::vector<EvidenceRef>& evidence) {
  std::unordered_set<int64_t> seen;
  std::string json = "[";
  for (const EvidenceRef& item : evidence) {
    if (item.target() != EvidenceRef::Event || item.weight() != 1.0 || !seen.insert(item.id()).second) {
      return std::nullopt;
    }
    if (json.size() > 1) json += ',';
    json += std::to_string(item.id());
  }
  return json + "]";
}

const std::string& insert_link_sql(EvidenceRef::Target target) {
  static const std::array<std::string, kTargets> kInserts = [] {
    std::array<std::string, kTargets> texts;
    for (size_t i = 0; i < kTargets; ++i) {
      texts[i] = "INSERT INTO search_document_provenance (document_id, evidence_kind, " +
                 std::string(kTargetColumns[i]) + ", weight) VALUES (?1, ?2, ?3, ?4)";
    }
    return texts;
  }();
  return kInserts[target];
}

std::expected<void, SqliteError> replace_evidence(sqlite::Connection& connection, int64_t document_id,
                                                  const std::vector<EvidenceRef>& evidence) {
  if (const std::optional<std::string> ids = whole_event_ids(evidence)) {
    OMBRIX_TRY(connection.execute_cached(kDropOtherLinks, document_id, *ids));
    OMBRIX_TRY(connection.execute_cached(kAddMissingEventLinks, document_id, *ids));
    return {};
  }
  OMBRIX_TRY(connection.execute_cached("DELETE FROM search_document_provenance WHERE document_id = ?1", document_id));
  for (const EvidenceRef& item : evidence) {
    const std::string& sql = insert_link_sql(item.target());
    if (item.target() == EvidenceRef::Brief) {
      OMBRIX_TRY(connection.execute_cached(sql, document_id, item.kind_text(), item.date(), item.weight()));
    } else {
      OMBRIX_TRY(connection.execute_cached(sql, document_id, item.kind_text(), item.id(), item.weight()));
    }
  }
  return {};
}

// One stored link as evidence: the target its kind names, which must be set.
std::expected<EvidenceRef, SearchDocumentError> evidence_of(const sqlite::Statement& row) {
  const std::string kind = OMBRIX_TRY(row.column_text(0));
  const double weight = OMBRIX_TRY(row.column_double(8));
  size_t i = 0;
  while (i < kTargets && evidence_kind_text(static_cast<EvidenceRef::Target>(i)) != kind) ++i;
  if (i == kTargets) return std::unexpected(SearchDocumentError::invalid("evidence_kind"));
  const auto target = static_cast<EvidenceRef::Target>(i);
  const int column = static_cast<int>(i) + 1;  // the target columns follow the kind, in target order
  if (target == EvidenceRef::Brief) {
    std::optional<std::string> date = OMBRIX_TRY(row.column_optional_text(column));
    if (!date) return std::unexpected(SearchDocumentError::invalid(kMissingTargetWords[i]));
    return EvidenceRef::brief(std::move(*date), weight);
  }
  const std::optional<int64_t> id = OMBRIX_TRY(row.column_optional_int64(column));
  if (!id) return std::unexpected(SearchDocumentError::invalid(kMissingTargetWords[i]));
  return EvidenceRef::of(target, *id, weight);
}

struct StoredDocument {
  int64_t id = 0;
  std::string kind;
  std::string title;
  std::string body;
  std::optional<int64_t> period_start_ms;
  std::optional<int64_t> period_end_ms;
  double confidence = 0.0;
  std::string generation_kind;
  std::optional<std::string> generation_model;
  std::optional<int64_t> generated_at_ms;
  std::string content_digest;
  int64_t source_updated_at_ms = 0;
  bool is_dirty = false;
  std::optional<std::string> last_failure_class;
};

std::expected<StoredDocument, SqliteError> stored_document(const sqlite::Statement& row) {
  sqlite::RowColumns columns(row);
  StoredDocument stored{
      .id = columns.integer(0),
      .kind = columns.text(1),
      .title = columns.text(2),
      .body = columns.text(3),
      .period_start_ms = columns.optional_integer(4),
      .period_end_ms = columns.optional_integer(5),
      .confidence = columns.real(6),
      .generation_kind = columns.text(7),
      .generation_model = columns.optional_text(8),
      .generated_at_ms = columns.optional_integer(9),
      .content_digest = columns.text(10),
      .source_updated_at_ms = columns.integer(11),
      .is_dirty = columns.integer(12) != 0,
      .last_failure_class = columns.optional_text(13),
  };
  return columns.checked(std::move(stored));
}

// Whether the stored row holds every column the build would write, and is
// served as it stands.
bool same_columns(const StoredDocument& stored, const BuiltDocument& built) {
  const std::optional<std::string_view> model = built.generation.model_name();
  const bool same_model =
      stored.generation_model.has_value() == model.has_value() && (!model || *stored.generation_model == *model);
  return !stored.is_dirty && !stored.last_failure_class && stored.kind == built.kind.text() &&
         stored.title == built.title && stored.body == built.body && stored.period_start_ms == built.period_start_ms &&
         stored.period_end_ms == built.period_end_ms && stored.confidence == built.confidence &&
         stored.generation_kind == built.generation.kind_text() && same_model &&
         stored.generated_at_ms == built.generation.generated_at_ms() &&
         stored.content_digest == content_digest(built.title, built.body) &&
         stored.source_updated_at_ms == built.source_updated_at_ms;
}

std::vector<EvidenceRef> sorted_for_comparison(std::vector<EvidenceRef> evidence) {
  std::ranges::stable_sort(evidence, {}, evidence_sort_key);
  return evidence;
}

}  // namespace

std::expected<std::vector<EvidenceRef>, SearchDocumentError> load_evidence(sqlite::Connection& connection,
                                                                           int64_t document_id) {
  auto rows = OMBRIX_TRY(connection.prepare_cached(kLoadEvidence));
  OMBRIX_TRY(rows.bind_all(document_id));
  std::vector<EvidenceRef> evidence;
  while (OMBRIX_TRY(rows.step())) evidence.push_back(OMBRIX_TRY(evidence_of(rows)));
  return evidence;
}

std::expected<std::optional<int64_t>, SearchDocumentError> logical_document_id(sqlite::Connection& connection,
                                                                               const BuiltDocument& document) {
  if (blank_model_name(document.generation)) return std::unexpected(SearchDocumentError::invalid("generation_model"));
  const std::optional<StoredDocument> stored = OMBRIX_TRY(connection.query_optional_row_cached(
      kStoredDocument, stored_document, document.source.source_table(), document.source.source_id()));
  if (!stored || !same_columns(*stored, document)) return std::nullopt;
  const std::vector<EvidenceRef> stored_evidence =
      sorted_for_comparison(OMBRIX_TRY(load_evidence(connection, stored->id)));
  if (stored_evidence != sorted_for_comparison(document.evidence)) return std::nullopt;
  return stored->id;
}

std::expected<int64_t, SearchDocumentError> upsert_document_in(sqlite::Connection& connection,
                                                               const BuiltDocument& document, int64_t now) {
  OMBRIX_TRY(validate(document));
  const GenerationMeta& generation = document.generation;
  const int64_t id = OMBRIX_TRY(connection.query_row_cached(
      kUpsert, [](const sqlite::Statement& row) { return row.column_int64(0); }, document.kind.text(),
      document.source.source_table(), document.source.source_id(), document.title, document.body,
      document.period_start_ms, document.period_end_ms, document.confidence, generation.kind_text(),
      generation.model_name(), generation.generated_at_ms(), content_digest(document.title, document.body),
      document.source_updated_at_ms, now));
  OMBRIX_TRY(replace_evidence(connection, id, document.evidence));
  return id;
}

}  // namespace ombrix_memory::search_documents
