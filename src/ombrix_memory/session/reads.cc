#include "ombrix_memory/session/reads.h"

#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::session {

namespace {

std::expected<int64_t, sqlite::SqliteError> first_int(const sqlite::Statement& statement) {
  return statement.column_int64(0);
}

// "?,?,?" with one placeholder for each id.
std::string placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

std::expected<sqlite::Statement, sqlite::SqliteError> prepare_with_ids(sqlite::Connection& connection,
                                                                       const std::string& sql,
                                                                       std::span<const int64_t> ids) {
  auto statement = OMBRIX_TRY(connection.prepare(sql));
  for (size_t i = 0; i < ids.size(); ++i) {
    OMBRIX_TRY(statement.bind(static_cast<int>(i + 1), ids[i]));
  }
  return statement;
}

std::string select_sessions(std::string_view rest) {
  return "SELECT " + std::string(kColumns) + " FROM sessions " + std::string(rest);
}

}  // namespace

std::expected<std::optional<Session>, sqlite::SqliteError> get(sqlite::Connection& connection, int64_t session_id) {
  return connection.query_optional_row(select_sessions("WHERE id = ?1"), row, session_id);
}

std::expected<std::vector<Session>, sqlite::SqliteError> recent_meetings(sqlite::Connection& connection,
                                                                         std::optional<int64_t> before_id,
                                                                         int64_t limit) {
  return connection.query_rows(
      select_sessions("WHERE kind = 'meeting' AND (?1 IS NULL OR id < ?1) ORDER BY id DESC LIMIT ?2"), row, before_id,
      limit);
}

std::expected<std::vector<int64_t>, sqlite::SqliteError> active_between(sqlite::Connection& connection, int64_t from,
                                                                        int64_t to) {
  return connection.query_rows(
      "SELECT id FROM sessions WHERE started_at >= ?1 AND started_at <= ?2 ORDER BY started_at, id", first_int, from,
      to);
}

std::expected<std::vector<std::pair<int64_t, std::string>>, sqlite::SqliteError> event_texts(
    sqlite::Connection& connection, int64_t session_id) {
  return connection.query_rows(
      "SELECT id, content FROM event_log WHERE session_id = ?1 ORDER BY ts, id",
      [](const sqlite::Statement& r) -> std::expected<std::pair<int64_t, std::string>, sqlite::SqliteError> {
        auto id = OMBRIX_TRY(r.column_int64(0));
        auto content = OMBRIX_TRY(r.column_text(1));
        return std::pair{id, std::move(content)};
      },
      session_id);
}

std::expected<std::vector<int64_t>, sqlite::SqliteError> session_ids_for_events(sqlite::Connection& connection,
                                                                                std::span<const int64_t> event_ids) {
  if (event_ids.empty()) return std::vector<int64_t>();
  auto statement = OMBRIX_TRY(prepare_with_ids(connection,
                                               "SELECT DISTINCT session_id FROM event_log WHERE id IN (" +
                                                   placeholders(event_ids.size()) +
                                                   ") AND session_id IS NOT NULL ORDER BY session_id",
                                               event_ids));
  return sqlite::collect_rows(statement, first_int);
}

std::expected<std::vector<SessionSummary>, sqlite::SqliteError> summaries_for_sessions(
    sqlite::Connection& connection, std::span<const int64_t> session_ids) {
  if (session_ids.empty()) return std::vector<SessionSummary>();
  auto statement =
      OMBRIX_TRY(prepare_with_ids(connection,
                                  "SELECT id, COALESCE(thread_key, ''), summary FROM sessions WHERE id IN (" +
                                      placeholders(session_ids.size()) + ") AND summary IS NOT NULL ORDER BY id",
                                  session_ids));
  return sqlite::collect_rows(statement,
                              [](const sqlite::Statement& r) -> std::expected<SessionSummary, sqlite::SqliteError> {
                                auto id = OMBRIX_TRY(r.column_int64(0));
                                auto thread_key = OMBRIX_TRY(r.column_text(1));
                                auto summary = OMBRIX_TRY(r.column_text(2));
                                return SessionSummary{id, std::move(thread_key), std::move(summary)};
                              });
}

}  // namespace ombrix_memory::session
