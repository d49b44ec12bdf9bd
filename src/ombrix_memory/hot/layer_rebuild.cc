#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/hot/layer.h"
#include "ombrix_memory/hot/projection.h"

namespace ombrix_memory::hot {

std::expected<RebuildOutcome, sqlite::SqliteError> HotLayer::rebuild_from_warm_in_place(
    sqlite::Connection& connection, int64_t now_ms, ombrix_base::FunctionRef<bool()> must_stop) {
  clear();
  RebuildOutcome outcome;
  if (must_stop()) return outcome;
  // Oldest last-seen first, so each reconcile appends at the end of the table.
  auto statement = OMBRIX_TRY(
      connection.prepare(std::string(kHotProjection) + " WHERE last_seen_at >= ?1 ORDER BY last_seen_at, id"));
  OMBRIX_TRY(statement.bind(1, cutoff(now_ms)));
  while (true) {
    if (!OMBRIX_TRY(statement.step())) {
      outcome.complete = true;
      return outcome;
    }
    auto event = hot_event_from_row(statement);
    if (must_stop()) {
      // A partial day would answer as if it were complete.
      clear();
      return outcome;
    }
    if (!event) {
      if (outcome.undecodable_rows++ == 0) outcome.first_undecodable = std::move(event.error());
      continue;
    }
    reconcile(std::move(*event), now_ms);
  }
}

}  // namespace ombrix_memory::hot
