#include "ombrix_memory/event_log/window_keys.h"

#include <algorithm>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/memory_identity/stable_title.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::event_log {

std::expected<std::vector<PendingWindowKey>, sqlite::SqliteError> pending_window_keys(sqlite::Connection& db,
                                                                                    int64_t limit) {
  return db.query_rows(
      "SELECT id, window_title FROM event_log INDEXED BY idx_event_window_pending "
      "WHERE window_key IS NULL AND source IN ('capture', 'screen_ocr', 'screen_text') ORDER BY id DESC LIMIT ?1",
      [](const sqlite::Statement& row) -> std::expected<PendingWindowKey, sqlite::SqliteError> {
        sqlite::RowColumns columns(row);
        PendingWindowKey item{columns.integer(0), columns.optional_text(1)};
        if (columns.error()) return std::unexpected(*columns.error());
        return item;
      },
      // SQLite reads a negative LIMIT as no limit at all.
      std::clamp<int64_t>(limit, 0, kWindowKeyReadCap));
}

std::expected<int64_t, sqlite::SqliteError> apply_window_keys(sqlite::Connection& db,
                                                              std::span<const PendingWindowKey> items) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred));
  for (const PendingWindowKey& item : items) {
    const std::string key = item.window_title ? memory_identity::stable_title(*item.window_title) : std::string();
    OMBRIX_TRY(
        db.execute("UPDATE event_log SET window_key = ?1 WHERE id = ?2 AND window_key IS NULL AND window_title IS ?3 "
                   "AND source IN ('capture', 'screen_ocr', 'screen_text')",
                   key, item.id, item.window_title));
  }
  OMBRIX_TRY(std::move(scope).commit());
  return static_cast<int64_t>(items.size());
}

std::expected<int64_t, sqlite::SqliteError> backfill_window_keys(sqlite::Connection& db, int64_t limit) {
  auto pending = OMBRIX_TRY(pending_window_keys(db, limit));
  return apply_window_keys(db, pending);
}

}  // namespace ombrix_memory::event_log
