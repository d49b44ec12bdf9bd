#include "ombrix_memory/meeting_index/edits.h"

#include <optional>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/meeting_index/indexing.h"
#include "ombrix_memory/meeting_index/pinned.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/session/reads.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_memory::meeting_index {

namespace {

using sqlite::SqliteError;

constexpr std::string_view kSavepoint = "meeting_transcript_edit";

// False when a row was edited, moved or removed since the editor read it.
std::expected<bool, SqliteError> unchanged(sqlite::Connection& connection, int64_t session_id,
                                           const std::vector<TranscriptEdit>& edits) {
  for (const auto& edit : edits) {
    const int64_t found = OMBRIX_TRY(connection.query_row(
        "SELECT EXISTS(SELECT 1 FROM transcript_segments WHERE session_id = ?1 AND id = ?2 AND ts = ?3 AND text = ?4)",
        [](const sqlite::Statement& row) { return row.column_int64(0); }, session_id, edit.segment_id,
        edit.expected_ts, edit.expected_text));
    if (found == 0) return false;
  }
  return true;
}

std::expected<void, SqliteError> apply(sqlite::Connection& connection, int64_t session_id, const TranscriptEdit& edit,
                                       int64_t now) {
  std::optional<std::string> text;
  if (edit.text) text = sanitize::persist_body(*edit.text).text;
  std::optional<int64_t> excluded;
  if (edit.excluded) excluded = *edit.excluded ? 1 : 0;
  OMBRIX_TRY(connection.execute(
      "UPDATE transcript_segments SET original_text = CASE WHEN ?3 IS NOT NULL THEN COALESCE(original_text, text) "
      "ELSE original_text END, text = COALESCE(?3, text), excluded = COALESCE(?4, excluded), edited_at = ?5 "
      "WHERE session_id = ?1 AND id = ?2",
      session_id, edit.segment_id, text, excluded, now));
  return {};
}

}  // namespace

std::expected<TranscriptEditOutcome, MemoryError> edit_transcript_in(
    sqlite::Connection& connection, int64_t session_id, const std::vector<TranscriptEdit>& edits, int64_t now) {
  if (!OMBRIX_TRY(unchanged(connection, session_id, edits))) return TranscriptEditOutcome::stale();
  for (const auto& edit : edits) OMBRIX_TRY(apply(connection, session_id, edit, now));
  OMBRIX_TRY(connection.execute("UPDATE meeting_recaps SET evidence = NULL WHERE session_id = ?1", session_id));
  const std::optional<session::Session> meeting = OMBRIX_TRY(session::get(connection, session_id));
  // An open meeting is indexed when it closes.
  if (!meeting || !meeting->ended_at) return TranscriptEditOutcome::applied(std::nullopt);
  auto indexed = index_session_in(connection, session_id);
  if (!indexed) {
    if (is_pinned_refusal(indexed.error())) return TranscriptEditOutcome::deferred();
    return std::unexpected(indexed.error());
  }
  if (indexed->pinned) return TranscriptEditOutcome::deferred();
  return TranscriptEditOutcome::applied(std::move(*indexed));
}

std::expected<TranscriptEditOutcome, MemoryError> edit_transcript_with_savepoint_in(
    sqlite::Connection& connection, int64_t session_id, const std::vector<TranscriptEdit>& edits, int64_t now) {
  auto savepoint = OMBRIX_TRY(sqlite::Transaction::savepoint(connection, std::string(kSavepoint)));
  auto outcome = edit_transcript_in(connection, session_id, edits, now);
  const bool keep = outcome && outcome->kind == TranscriptEditOutcome::Kind::Applied;
  OMBRIX_TRY(keep ? std::move(savepoint).commit() : std::move(savepoint).roll_back());
  if (!outcome && is_pinned_refusal(outcome.error())) return TranscriptEditOutcome::deferred();
  return outcome;
}

std::expected<TranscriptEditOutcome, MemoryError> edit_transcript(sqlite::Connection& connection, int64_t session_id,
                                                                  const std::vector<TranscriptEdit>& edits,
                                                                  int64_t now) {
  auto transaction = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  // On an error the scope rolls back as it goes.
  TranscriptEditOutcome outcome = OMBRIX_TRY(edit_transcript_with_savepoint_in(connection, session_id, edits, now));
  OMBRIX_TRY(std::move(transaction).commit());
  return outcome;
}

}  // namespace ombrix_memory::meeting_index
