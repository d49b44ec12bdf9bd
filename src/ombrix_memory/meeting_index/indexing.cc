#include "ombrix_memory/meeting_index/indexing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/meeting_index/body.h"
#include "ombrix_memory/meeting_index/pinned.h"
#include "ombrix_memory/search_documents/delete_canonical_event.h"
#include "ombrix_memory/session/reads.h"
#include "ombrix_memory/session/writes.h"
#include "ombrix_memory/session_notes.h"
#include "ombrix_memory/transcript_segments/reads.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::meeting_index {

using ombrix_redact::unicode::trim_white_space;

namespace {

using sqlite::SqliteError;

struct MeetingEvent {
  int64_t id = 0;
  std::string content_hash;
};

std::expected<std::vector<MeetingEvent>, SqliteError> meeting_events(sqlite::Connection& connection,
                                                                     int64_t session_id, std::string_view kind) {
  return connection.query_rows(
      "SELECT id, content_hash FROM event_log\n         WHERE session_id = ?1 AND source = ?2 AND kind = ?3\n"
      "         ORDER BY id",
      [](const sqlite::Statement& row) -> std::expected<MeetingEvent, SqliteError> {
        return MeetingEvent{OMBRIX_TRY(row.column_int64(0)), OMBRIX_TRY(row.column_text(1))};
      },
      session_id, "meeting", kind);
}

std::expected<void, SqliteError> delete_events(sqlite::Connection& connection, const std::vector<MeetingEvent>& events,
                                               std::vector<int64_t>& deleted) {
  for (const auto& event : events) {
    OMBRIX_TRY(search_documents::delete_canonical_event_in(connection, event.id));
    deleted.push_back(event.id);
  }
  return {};
}

// Rewrites the keeper's body. A pinned keeper keeps its old body and sets `pinned`.
std::expected<void, SqliteError> rewrite_keeper(sqlite::Connection& connection, int64_t keeper,
                                                const std::string& body, const std::string& hash, bool& pinned) {
  auto rewritten = event_log::update_content_and_hash(connection, keeper, body, hash);
  if (!rewritten) {
    if (!is_pinned_refusal(rewritten.error())) return std::unexpected(rewritten.error());
    pinned = true;
    return {};
  }
  if (!*rewritten) {
    return std::unexpected(SqliteError::of(sqlite::SqliteErrorKind::StatementChangedRows, "0"));
  }
  // Both vector layers must embed the new body again.
  for (const char* sql : {"DELETE FROM event_vec WHERE rowid = ?1", "DELETE FROM cold_embeddings WHERE event_id = ?1"}) {
    OMBRIX_TRY(connection.execute(sql, keeper));
  }
  return {};
}

std::expected<int64_t, MemoryError> insert_event(sqlite::Connection& connection, const session::Session& meeting,
                                                 std::string_view kind, const std::string& body,
                                                 const std::string& hash) {
  const event_log::NewEvent event{
      .ts = meeting.started_at,
      .source = "meeting",
      .kind = kind,
      .app_bundle_id = meeting.app_bundle_id,
      .window_title = meeting.title,
      .content = body,
      .content_hash = hash,
      .dwell_ms = 0,
      .display_id = std::nullopt,
      .window_bounds = std::nullopt,
  };
  const int64_t id = OMBRIX_TRY(event_log::insert_with_thread(connection, event, std::nullopt));
  OMBRIX_TRY(session::attach_event(connection, meeting.id, id));
  return id;
}

// Brings the session's events of one kind in line with `body`; answers the event that now mirrors it.
std::expected<std::optional<int64_t>, MemoryError> index_kind(sqlite::Connection& connection,
                                                              const session::Session& meeting, std::string_view kind,
                                                              const std::optional<std::string>& body,
                                                              Indexed& indexed) {
  const std::vector<MeetingEvent> existing = OMBRIX_TRY(meeting_events(connection, meeting.id, kind));
  if (!body || trim_white_space(*body).empty()) {
    OMBRIX_TRY(delete_events(connection, existing, indexed.deleted_event_ids));
    return std::optional<int64_t>();
  }
  const std::string hash = indexed_hash(*body);
  if (existing.empty()) return std::optional<int64_t>(OMBRIX_TRY(insert_event(connection, meeting, kind, *body, hash)));
  const MeetingEvent& keeper = existing.front();
  if (keeper.content_hash != hash) OMBRIX_TRY(rewrite_keeper(connection, keeper.id, *body, hash, indexed.pinned));
  const std::vector<MeetingEvent> duplicates(existing.begin() + 1, existing.end());
  OMBRIX_TRY(delete_events(connection, duplicates, indexed.deleted_event_ids));
  return std::optional<int64_t>(keeper.id);
}

}  // namespace

std::expected<Indexed, MemoryError> index_session_in(sqlite::Connection& connection, int64_t session_id) {
  const std::optional<session::Session> meeting = OMBRIX_TRY(session::get(connection, session_id));
  if (!meeting) return Indexed{};
  const std::vector<transcript_segments::SessionLine> lines =
      OMBRIX_TRY(transcript_segments::for_session(connection, session_id));
  const std::optional<std::string> notes = OMBRIX_TRY(session_notes::get(connection, session_id));

  Indexed indexed;
  const std::optional<int64_t> transcript =
      OMBRIX_TRY(index_kind(connection, *meeting, "transcript", participant_transcript_body(lines), indexed));
  const std::optional<int64_t> note = OMBRIX_TRY(index_kind(connection, *meeting, "note", notes, indexed));
  indexed.transcript_event_id = transcript;
  indexed.note_event_id = note;
  for (const auto& id : {transcript, note}) {
    if (id) indexed.indexed_event_ids.push_back(*id);
  }
  return indexed;
}

std::expected<Indexed, MemoryError> index_session(sqlite::Connection& connection, int64_t session_id) {
  auto transaction = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  // On an error the scope rolls back as it goes.
  Indexed indexed = OMBRIX_TRY(index_session_in(connection, session_id));
  OMBRIX_TRY(std::move(transaction).commit());
  return indexed;
}

}  // namespace ombrix_memory::meeting_index
