#include "ombrix_memory/meeting_recaps/recap.h"

#include <utility>

#include "ombrix_base/try.h"

namespace ombrix_memory::meeting_recaps {

namespace {

std::expected<StoredRecap, sqlite::SqliteError> read_recap(const sqlite::Statement& row) {
  auto summary = OMBRIX_TRY(row.column_text(0));
  auto decisions = OMBRIX_TRY(row.column_text(1));
  auto next_actions = OMBRIX_TRY(row.column_text(2));
  auto sections = OMBRIX_TRY(row.column_optional_text(3));
  auto model = OMBRIX_TRY(row.column_text(4));
  auto edited_at = OMBRIX_TRY(row.column_optional_int64(5));
  auto evidence = OMBRIX_TRY(row.column_optional_text(6));
  return StoredRecap{std::move(summary),  std::move(decisions), std::move(next_actions),
                     std::move(sections), std::move(model),     edited_at,
                     std::move(evidence)};
}

}  // namespace

std::expected<std::optional<StoredRecap>, sqlite::SqliteError> get(sqlite::Connection& connection,
                                                                   int64_t session_id) {
  return connection.query_optional_row(
      "SELECT summary, decisions, next_actions, sections, model, edited_at, evidence FROM meeting_recaps "
      "WHERE session_id = ?1",
      read_recap, session_id);
}

}  // namespace ombrix_memory::meeting_recaps
