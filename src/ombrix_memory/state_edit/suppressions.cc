#include "ombrix_memory/state_edit/suppressions.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state_edit {
namespace {

std::string_view reason_name(SuppressionReason reason) {
  return reason == SuppressionReason::Deleted ? "deleted" : "edited";
}

}  // namespace

std::string suppression_digest(state::StateTable table, std::string_view identity_text) {
  std::string keyed(table.name());
  keyed += "\x1f";
  keyed += ombrix_redact::unicode::trim_white_space(identity_text);
  return event_log::content_hash(keyed);
}

std::expected<void, sqlite::SqliteError> suppress(sqlite::Connection& connection, state::StateTable table,
                                                  std::string_view identity_text, SuppressionReason reason,
                                                  int64_t at) {
  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO state_suppressions (state_table, match_digest, reason, suppressed_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (state_table, match_digest) DO UPDATE SET reason = excluded.reason, "
      "suppressed_at = max(suppressed_at, excluded.suppressed_at)",
      table.name(), suppression_digest(table, identity_text), reason_name(reason), at));
  return {};
}

std::expected<bool, sqlite::SqliteError> is_suppressed(sqlite::Connection& connection, state::StateTable table,
                                                       std::string_view identity_text, int64_t evidence_ts) {
  return connection.query_row_cached(
      "SELECT EXISTS (SELECT 1 FROM state_suppressions WHERE state_table = ?1 AND match_digest = ?2 "
      "AND suppressed_at >= ?3)",
      [](const sqlite::Statement& row) -> std::expected<bool, sqlite::SqliteError> {
        return OMBRIX_TRY(row.column_int64(0)) != 0;
      },
      table.name(), suppression_digest(table, identity_text), evidence_ts);
}

}  // namespace ombrix_memory::state_edit
