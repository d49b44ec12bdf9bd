#include "ombrix_memory/meeting_recovery.h"

#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"

namespace ombrix_memory::meeting_recovery {

namespace {

using sqlite::SqliteError;

std::expected<std::vector<int64_t>, SqliteError> ids(sqlite::Connection& connection, std::string_view sql,
                                                     const auto&... args) {
  return connection.query_rows(sql, [](const sqlite::Statement& row) { return row.column_int64(0); }, args...);
}

// Runs `work` in a deferred transaction of its own, committing only when it succeeds.
template <class Work>
auto in_transaction(sqlite::Connection& connection, Work work) -> decltype(work()) {
  auto transaction = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  auto result = OMBRIX_TRY(work());  // on a failure the scope rolls back as it goes
  OMBRIX_TRY(std::move(transaction).commit());
  return result;
}

}  // namespace

std::expected<std::vector<int64_t>, SqliteError> close_abandoned(sqlite::Connection& connection, int64_t cutoff,
                                                                 int64_t now) {
  return in_transaction(connection, [&]() -> std::expected<std::vector<int64_t>, SqliteError> {
    auto open =
        OMBRIX_TRY(ids(connection, "SELECT id FROM sessions WHERE ended_at IS NULL AND started_at < ?1", cutoff));
    for (const int64_t id : open) {
      OMBRIX_TRY(
          connection.execute("INSERT OR IGNORE INTO meeting_recovery(session_id) "
                             "SELECT id FROM sessions WHERE id = ?1 AND kind IN ('meeting', 'call')",
                             id));
      OMBRIX_TRY(connection.execute(
          "UPDATE sessions SET ended_at = max(started_at, "
          "coalesce((SELECT max(ts) FROM transcript_segments WHERE session_id = sessions.id), started_at), "
          "coalesce((SELECT updated_at FROM session_notes WHERE session_id = sessions.id), started_at)), "
          "updated_at = ?2 WHERE id = ?1",
          id, now));
    }
    return open;
  });
}

std::expected<std::vector<int64_t>, SqliteError> claim(sqlite::Connection& connection) {
  return in_transaction(connection, [&]() -> std::expected<std::vector<int64_t>, SqliteError> {
    auto due =
        OMBRIX_TRY(ids(connection,
                       "SELECT r.session_id FROM meeting_recovery AS r JOIN sessions AS s ON s.id = r.session_id "
                       "WHERE r.attempted = 0 AND s.ended_at IS NOT NULL "
                       "AND NOT EXISTS (SELECT 1 FROM meeting_recaps AS m WHERE m.session_id = r.session_id)"));
    for (const int64_t id : due) {
      OMBRIX_TRY(connection.execute("UPDATE meeting_recovery SET attempted = 1 WHERE session_id = ?1", id));
    }
    return due;
  });
}

std::expected<std::vector<std::optional<std::string>>, SqliteError> notices(sqlite::Connection& connection) {
  return in_transaction(connection, [&]() -> std::expected<std::vector<std::optional<std::string>>, SqliteError> {
    auto titles = OMBRIX_TRY(
        connection.query_rows("SELECT s.title FROM meeting_recovery AS r JOIN sessions AS s ON s.id = r.session_id "
                              "WHERE r.notified = 0 AND r.attempted = 1",
                              [](const sqlite::Statement& row) { return row.column_optional_text(0); }));
    OMBRIX_TRY(connection.execute("UPDATE meeting_recovery SET notified = 1 WHERE attempted = 1"));
    return titles;
  });
}

std::expected<bool, SqliteError> has_notices(sqlite::Connection& connection) {
  auto waiting = OMBRIX_TRY(
      connection.query_row("SELECT EXISTS(SELECT 1 FROM meeting_recovery WHERE attempted = 1 AND notified = 0)",
                           [](const sqlite::Statement& row) { return row.column_int64(0); }));
  return waiting != 0;
}

}  // namespace ombrix_memory::meeting_recovery
