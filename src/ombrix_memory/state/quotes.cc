#include "ombrix_memory/state/quotes.h"

#include <array>
#include <optional>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/state/quote_identity.h"

namespace ombrix_memory::state {
namespace {

using sqlite::Statement;

const std::array<std::string, 4> kTouchRow = per_table("UPDATE {} SET updated_at = updated_at + 1 WHERE id = ?1");

constexpr std::string_view kClearActionState =
    "DELETE FROM state_provenance WHERE state_table IN ('commitments', 'open_loops');"
    "DELETE FROM state_disputes WHERE state_table = 'commitments';"
    "DELETE FROM commitments;"
    "DELETE FROM open_loops;"
    "DELETE FROM loop_signal_reads;"
    "DELETE FROM loop_signals;";

}  // namespace

std::expected<bool, sqlite::SqliteError> retain_quote(sqlite::Connection& connection, StateTable table, int64_t row_id,
                                                      int64_t event_id, std::string_view quote) {
  // The quote was written by a model; stored, it would reach later prompts.
  const std::optional<sanitize::Sanitized> clean = sanitize::persist_generated(quote);
  if (!clean) return false;
  const std::optional<std::string> content = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT content FROM event_log WHERE id = ?1", [](const Statement& row) { return row.column_text(0); },
      event_id));
  if (!content || !source_quote_start(*content, clean->text)) return false;

  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  const int64_t changed = OMBRIX_TRY(
      connection.execute_cached("UPDATE state_provenance SET quote = ?4, batch_reviewed = 0, statement_day = NULL, "
                                "statement_date_quote = NULL, statement_clock = NULL "
                                "WHERE state_table = ?1 AND state_id = ?2 AND event_id = ?3 AND quote IS NOT ?4",
                                table.name(), row_id, event_id, clean->text));
  if (changed == 0) return false;
  OMBRIX_TRY(connection.execute_cached(kTouchRow[table], row_id));
  OMBRIX_TRY(std::move(scope).commit());
  return true;
}

std::expected<int64_t, sqlite::SqliteError> mark_quote_reviewed(sqlite::Connection& connection, StateTable table,
                                                                int64_t row_id, int64_t event_id) {
  return connection.execute_cached(
      "UPDATE state_provenance SET batch_reviewed = 1 "
      "WHERE state_table = ?1 AND state_id = ?2 AND event_id = ?3 AND quote IS NOT NULL AND batch_reviewed = 0",
      table.name(), row_id, event_id);
}

std::expected<void, sqlite::SqliteError> clear_state(sqlite::Connection& connection) {
  auto transaction = OMBRIX_TRY(sqlite::Transaction::begin(connection, sqlite::TransactionBehavior::Deferred));
  OMBRIX_TRY(connection.execute_batch(kClearActionState));
  return std::move(transaction).commit();
}

}  // namespace ombrix_memory::state
