#include "ombrix_memory/meeting_index/indexing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
        auto id = row.column_int64(0);
        if (!id) return std::unexpected(id.error());
        auto hash = row.column_text(1);
        if (!hash) return std::unexpected(hash.error());
        return MeetingEvent{*id, std::move(*hash)};
      },
      session_id, "meeting", kind);
}

std::expected<void, SqliteError> delete_events(sqlite::Connection& connection, const std::vector<MeetingEvent>& events,
                                               std::vector<int64_t>& deleted) {
  for (const auto& event : events) {
    auto gone = search_documents::delete_canonical_event_in(connection, event.id);
    if (!gone) return std::unexpected(gone.error());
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
    if (auto deleted = connection.execute(sql, keeper); !deleted) return std::unexpected(deleted.error());
  }
  return {};
}

std::expected<int64_t, SqliteError> insert_event(sqlite::Connection& connection, const session::Session& meeting,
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
  auto id = event_log::insert_with_thread(connection, event, std::nullopt);
  if (!id) return std::unexpected(id.error());
  if (auto attached = session::attach_event(connection, meeting.id, *id); !attached) {
    if (const auto* database = attached.error().sqlite()) return std::unexpected(*database);
    // A provenance refusal: the event was written just now and carries none, so
    // this means the rows changed under us; it fails the indexing like a bad read.
    return std::unexpected(SqliteError::of(sqlite::SqliteErrorKind::InvalidQuery, attached.error().to_string()));
  }
  return *id;
}

// Brings the session's events of one kind in line with `body`; answers the event that now mirrors it.
std::expected<std::optional<int64_t>, SqliteError> index_kind(sqlite::Connection& connection,
                                                              const session::Session& meeting, std::string_view kind,
                                                              const std::optional<std::string>& body,
                                                              Indexed& indexed) {
  auto existing = meeting_events(connection, meeting.id, kind);
  if (!existing) return std::unexpected(existing.error());
  if (!body || trim_white_space(*body).empty()) {
    if (auto deleted = delete_events(connection, *existing, indexed.deleted_event_ids); !deleted) {
      return std::unexpected(deleted.error());
    }
    return std::optional<int64_t>();
  }
  const std::string hash = indexed_hash(*body);
  if (existing->empty()) {
    auto inserted = insert_event(connection, meeting, kind, *body, hash);
    if (!inserted) return std::unexpected(inserted.error());
    return std::optional<int64_t>(*inserted);
  }
  const MeetingEvent& keeper = existing->front();
  if (keeper.content_hash != hash) {
    if (auto rewritten = rewrite_keeper(connection, keeper.id, *body, hash, indexed.pinned); !rewritten) {
      return std::unexpected(rewritten.error());
    }
  }
  const std::vector<MeetingEvent> duplicates(existing->begin() + 1, existing->end());
  if (auto deleted = delete_events(connection, duplicates, indexed.deleted_event_ids); !deleted) {
    return std::unexpected(deleted.error());
  }
  return std::optional<int64_t>(keeper.id);
}

}  // namespace

std::expected<Indexed, SqliteError> index_session_in(sqlite::Connection& connection, int64_t session_id) {
  auto meeting = session::get(connection, session_id);
  if (!meeting) return std::unexpected(meeting.error());
  if (!*meeting) return Indexed{};
  auto lines = transcript_segments::for_session(connection, session_id);
  if (!lines) return std::unexpected(lines.error());
  auto notes = session_notes::get(connection, session_id);
  if (!notes) return std::unexpected(notes.error());

  Indexed indexed;
  auto transcript = index_kind(connection, **meeting, "transcript", participant_transcript_body(*lines), indexed);
  if (!transcript) return std::unexpected(transcript.error());
  auto note = index_kind(connection, **meeting, "note", *notes, indexed);
  if (!note) return std::unexpected(note.error());
  indexed.transcript_event_id = *transcript;
  indexed.note_event_id = *note;
  for (const auto& id : {*transcript, *note}) {
    if (id) indexed.indexed_event_ids.push_back(*id);
  }
  return indexed;
}

std::expected<Indexed, SqliteError> index_session(sqlite::Connection& connection, int64_t session_id) {
  auto transaction = atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred);
  if (!transaction) return std::unexpected(transaction.error());
  auto indexed = index_session_in(connection, session_id);
  if (!indexed) return indexed;  // the scope rolls back as it goes
  if (auto committed = std::move(*transaction).commit(); !committed) return std::unexpected(committed.error());
  return indexed;
}

}  // namespace ombrix_memory::meeting_index
