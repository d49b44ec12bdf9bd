#include <string>

#include "ombrix_memory/hot/layer.h"
#include "ombrix_memory/hot/projection.h"

namespace ombrix_memory::hot {

std::expected<bool, sqlite::SqliteError> HotLayer::rebuild_from_warm_in_place(
    sqlite::Connection& connection, int64_t now_ms, const std::atomic<bool>& stop,
    std::chrono::steady_clock::time_point deadline) {
  const auto must_stop = [&] {
    return stop.load(std::memory_order_acquire) || std::chrono::steady_clock::now() >= deadline;
  };
  clear();
  if (must_stop()) return false;
  // Oldest last-seen first, so each reconcile appends at the end of the table.
  auto statement =
      connection.prepare(std::string(kHotProjection) + " WHERE last_seen_at >= ?1 ORDER BY last_seen_at, id");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, cutoff(now_ms)); !bound) return std::unexpected(bound.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return true;
    auto event = hot_event_from_row(*statement);
    if (!event) return std::unexpected(event.error());
    if (must_stop()) {
      // A partial day would answer as if it were complete.
      clear();
      return false;
    }
    reconcile(std::move(*event), now_ms);
  }
}

}  // namespace ombrix_memory::hot
