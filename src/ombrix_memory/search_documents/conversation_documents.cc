#include "ombrix_memory/search_documents/conversation_documents.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/search_documents/compose.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::RowColumns;

// A thread or session as its summary document needs it; `end` is where the
// activity stops, or has got to so far.
struct SummarisedRow {
  std::optional<std::string> title;
  std::optional<std::string> summary;
  int64_t start = 0;
  int64_t end = 0;
  double confidence = 0.0;
  int64_t updated_at = 0;
};

// Reads the six leading columns of a summarised row's statement.
SummarisedRow summarised_columns(RowColumns& columns) {
  return SummarisedRow{
      .title = columns.optional_text(0),
      .summary = columns.optional_text(1),
      .start = columns.integer(2),
      .end = columns.integer(3),
      .confidence = columns.real(4),
      .updated_at = columns.integer(5),
  };
}

std::string title_or(const std::optional<std::string>& title, std::string_view fallback) {
  return title ? sanitized(*title) : std::string(fallback);
}

// Missing when the row has not been summarised, Failed when its summary reads
// as an instruction; none when the summary may be indexed.
std::optional<BuildOutcome> refused_summary(const std::optional<std::string>& summary) {
  if (!summary || blank(*summary)) return BuildOutcome::Missing{};
  if (instruction_counted(*summary)) return BuildOutcome::Failed{kGeneratedContentRejected};
  return std::nullopt;
}

BuildOutcome summary_document(SourceRef source, const SummarisedRow& row, std::string_view fallback_title,
                              std::vector<EvidenceRef> evidence) {
  return finish(std::move(source), BuiltContent{
                                       .span = std::pair{row.start, row.end},
                                       .title = title_or(row.title, fallback_title),
                                       .body = sanitized(*row.summary),
                                       .evidence = std::move(evidence),
                                       .generation = GenerationMeta::Extractive{row.updated_at},
                                       .confidence = row.confidence,
                                       .source_updated_at_ms = row.updated_at,
                                   });
}

// The meeting a recap or a note belongs to, as both documents take it;
// `end` falls back to the recap's or note's own time while the meeting is open.
struct Meeting {
  int64_t session_id = 0;
  std::optional<std::string> title;
  int64_t start = 0;
  int64_t end = 0;
  double confidence = 0.0;
};

// Reads the five leading columns of a recap's or note's statement.
Meeting meeting_columns(RowColumns& columns) {
  return Meeting{
      .session_id = columns.integer(0),
      .title = columns.optional_text(1),
      .start = columns.integer(2),
      .end = columns.integer(3),
      .confidence = columns.real(4),
  };
}

struct RecapRow {
  Meeting meeting;
  std::string summary;
  std::string decisions;
  std::string next_actions;
  std::string model;
  int64_t created_at = 0;
};

struct NoteRow {
  Meeting meeting;
  std::string body;
  int64_t updated_at = 0;
};

std::expected<std::vector<EvidenceRef>, SearchDocumentError> recap_evidence(sqlite::Connection& connection,
                                                                            int64_t recap_id, int64_t session_id) {
  std::vector<EvidenceRef> evidence = {EvidenceRef::of(EvidenceRef::Session, session_id, 1.0),
                                       EvidenceRef::of(EvidenceRef::MeetingRecap, recap_id, 1.0)};
  const std::vector<EvidenceRef> note = OMBRIX_TRY(evidence_rows(
      connection, "SELECT id FROM session_notes WHERE session_id = ?1", EvidenceRef::SessionNote, session_id));
  evidence.insert(evidence.end(), note.begin(), note.end());
  const std::vector<EvidenceRef> transcript = OMBRIX_TRY(evidence_rows(
      connection, "SELECT id FROM transcript_segments WHERE session_id = ?1 AND excluded = 0 ORDER BY ts, id",
      EvidenceRef::TranscriptSegment, session_id));
  evidence.insert(evidence.end(), transcript.begin(), transcript.end());
  return evidence;
}

}  // namespace

std::expected<BuildOutcome, SearchDocumentError> build_thread(sqlite::Connection& connection, int64_t id) {
  struct ThreadRow {
    SummarisedRow summarised;
    std::string key;
  };
  const std::optional<ThreadRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT title, summary, first_activity_at, last_activity_at, confidence, updated_at, thread_key "
      "FROM threads WHERE id = ?1",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        ThreadRow read{summarised_columns(columns), columns.text(6)};
        return columns.checked(std::move(read));
      },
      id));
  if (!row) return BuildOutcome::Missing{};
  if (std::optional<BuildOutcome> refused = refused_summary(row->summarised.summary)) return *refused;
  std::vector<EvidenceRef> evidence = OMBRIX_TRY(event_evidence_for(connection, ThreadKey{row->key}));
  return summary_document(SourceRef::of(SourceRef::Thread, id), row->summarised, "Thread summary", std::move(evidence));
}

std::expected<BuildOutcome, SearchDocumentError> build_session(sqlite::Connection& connection, int64_t id) {
  const std::optional<SummarisedRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT title, summary, started_at, COALESCE(ended_at, updated_at), confidence, updated_at "
      "FROM sessions WHERE id = ?1",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        SummarisedRow read = summarised_columns(columns);
        return columns.checked(std::move(read));
      },
      id));
  if (!row) return BuildOutcome::Missing{};
  if (std::optional<BuildOutcome> refused = refused_summary(row->summary)) return *refused;
  std::vector<EvidenceRef> evidence = {EvidenceRef::of(EvidenceRef::Session, id, 1.0)};
  const std::vector<EvidenceRef> events = OMBRIX_TRY(event_evidence_for(connection, SessionId{id}));
  evidence.insert(evidence.end(), events.begin(), events.end());
  return summary_document(SourceRef::of(SourceRef::Session, id), *row, "Session summary", std::move(evidence));
}

std::expected<BuildOutcome, SearchDocumentError> build_meeting_recap(sqlite::Connection& connection, int64_t id) {
  const std::optional<RecapRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT r.session_id, s.title, s.started_at, COALESCE(s.ended_at, r.created_at), s.confidence, "
      "r.summary, r.decisions, r.next_actions, r.model, r.created_at "
      "FROM meeting_recaps r JOIN sessions s ON s.id = r.session_id WHERE r.id = ?1",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        RecapRow read{meeting_columns(columns), columns.text(5), columns.text(6),
                      columns.text(7),          columns.text(8), columns.integer(9)};
        return columns.checked(std::move(read));
      },
      id));
  if (!row) return BuildOutcome::Missing{};
  std::optional<std::vector<std::string>> decisions = generated_json_lines(row->decisions, /*objects=*/false);
  if (!decisions) return BuildOutcome::Failed{kInvalidSourceJson};
  std::optional<std::vector<std::string>> actions = generated_json_lines(row->next_actions, /*objects=*/true);
  if (!actions) return BuildOutcome::Failed{kInvalidSourceJson};

  std::vector<std::string> lines;
  if (!instruction_counted(row->summary)) lines.push_back(sanitized(row->summary));
  lines.insert(lines.end(), std::make_move_iterator(decisions->begin()), std::make_move_iterator(decisions->end()));
  lines.insert(lines.end(), std::make_move_iterator(actions->begin()), std::make_move_iterator(actions->end()));
  std::string body = join_nonempty(lines);
  if (body.empty()) return BuildOutcome::Failed{kGeneratedContentRejected};
  // The store refuses a model document without a model name; refusing it here
  // keeps the recap withheld with a reason instead of failing every rebuild.
  if (blank(row->model)) return BuildOutcome::Failed{kGenerationMetadata};

  std::vector<EvidenceRef> evidence = OMBRIX_TRY(recap_evidence(connection, id, row->meeting.session_id));
  return finish(SourceRef::of(SourceRef::MeetingRecap, id),
                BuiltContent{
                    .span = std::pair{row->meeting.start, row->meeting.end},
                    .title = title_or(row->meeting.title, "Meeting recap"),
                    .body = std::move(body),
                    .evidence = std::move(evidence),
                    .generation = GenerationMeta::Model{row->model, row->created_at},
                    .confidence = row->meeting.confidence,
                    .source_updated_at_ms = row->created_at,
                });
}

std::expected<BuildOutcome, SearchDocumentError> build_session_note(sqlite::Connection& connection, int64_t id) {
  const std::optional<NoteRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT n.session_id, s.title, s.started_at, COALESCE(s.ended_at, n.updated_at), s.confidence, "
      "n.body, n.updated_at FROM session_notes n JOIN sessions s ON s.id = n.session_id WHERE n.id = ?1",
      [](const sqlite::Statement& statement) {
        RowColumns columns(statement);
        NoteRow read{meeting_columns(columns), columns.text(5), columns.integer(6)};
        return columns.checked(std::move(read));
      },
      id));
  if (!row) return BuildOutcome::Missing{};
  std::string body = sanitized(row->body);
  if (blank(body)) return BuildOutcome::Missing{};
  return finish(SourceRef::of(SourceRef::SessionNote, id),
                BuiltContent{
                    .span = std::pair{row->meeting.start, row->meeting.end},
                    .title = title_or(row->meeting.title, "Meeting note"),
                    .body = std::move(body),
                    .evidence = {EvidenceRef::of(EvidenceRef::Session, row->meeting.session_id, 1.0),
                                 EvidenceRef::of(EvidenceRef::SessionNote, id, 1.0)},
                    .generation = GenerationMeta::Canonical{},
                    .confidence = row->meeting.confidence,
                    .source_updated_at_ms = row->updated_at,
                });
}

}  // namespace ombrix_memory::search_documents
