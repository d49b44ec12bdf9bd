#include "ombrix_memory/state_split/redirect.h"

#include <optional>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_edit/event_ts.h"
#include "ombrix_memory/state_split/blocks.h"

namespace ombrix_memory::state_split {
namespace {

// Bounds the walk, so that blocks forming a cycle cannot hold it.
constexpr int kMostSplits = 16;

struct SplitAway {
  int64_t created_at;
  int64_t split_id;
};

// The newest split at or after `since` that moved the event away from `record`.
std::expected<std::optional<SplitAway>, sqlite::SqliteError> split_away(sqlite::Connection& connection,
                                                                       state::StateTable table, int64_t record,
                                                                       int64_t event_id, int64_t since) {
  return connection.query_optional_row_cached(
      "SELECT b.created_at, b.split_id FROM state_merge_blocks b "
      "JOIN state_split_events s ON s.block_id = b.id "
      "WHERE b.state_table = ?1 AND b.kept_id = ?2 AND s.event_id = ?3 AND b.created_at >= ?4 "
      "ORDER BY b.created_at DESC, b.id DESC LIMIT 1",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        return columns.checked(SplitAway{columns.integer(0), columns.integer(1)});
      },
      table.name(), record, event_id, since);
}

}  // namespace

std::expected<SplitRedirect, sqlite::SqliteError> split_redirect(sqlite::Connection& connection,
                                                                state::StateTable table, int64_t kept_id,
                                                                int64_t event_id) {
  const SplitRedirect keep{};
  if (table != state::StateTable::People && table != state::StateTable::Projects) return keep;
  const std::optional<int64_t> happened = OMBRIX_TRY(state_edit::event_ts(connection, event_id));
  if (!happened) return keep;
  int64_t record = kept_id;
  std::optional<int64_t> last_split;
  for (int step = 0; step < kMostSplits; ++step) {
    const std::optional<SplitAway> away = OMBRIX_TRY(split_away(connection, table, record, event_id, *happened));
    if (!away) break;
    if (!last_split && !OMBRIX_TRY(row_predates(connection, table, kept_id, away->created_at))) return keep;
    record = away->split_id;
    last_split = away->created_at;
  }
  if (!last_split) return keep;
  if (OMBRIX_TRY(row_predates(connection, table, record, *last_split))) {
    return SplitRedirect{SplitRedirect::Kind::Redirect, record};
  }
  return SplitRedirect{SplitRedirect::Kind::Drop, 0};
}

}  // namespace ombrix_memory::state_split
