#include "ombrix_memory/meeting_recaps/recap.h"

#include <utility>

namespace ombrix_memory::meeting_recaps {

namespace {

std::expected<StoredRecap, sqlite::SqliteError> read_recap(const sqlite::Statement& row) {
  auto summary = row.column_text(0);
  if (!summary) return std::unexpected(summary.error());
  auto decisions = row.column_text(1);
  if (!decisions) return std::unexpected(decisions.error());
  auto next_actions = row.column_text(2);
  if (!next_actions) return std::unexpected(next_actions.error());
  auto sections = row.column_optional_text(3);
  if (!sections) return std::unexpected(sections.error());
  auto model = row.column_text(4);
  if (!model) return std::unexpected(model.error());
  auto edited_at = row.column_optional_int64(5);
  if (!edited_at) return std::unexpected(edited_at.error());
  auto evidence = row.column_optional_text(6);
  if (!evidence) return std::unexpected(evidence.error());
  return StoredRecap{std::move(*summary), std::move(*decisions), std::move(*next_actions), std::move(*sections),
                     std::move(*model),   *edited_at,            std::move(*evidence)};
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
