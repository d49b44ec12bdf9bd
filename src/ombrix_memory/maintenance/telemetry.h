#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Upkeep of the memory database between the writes of the other areas.
namespace ombrix_memory::maintenance {

// Rows one pruning pass deleted, per table.
struct TelemetryPrune {
  uint64_t traceability_log = 0;
  uint64_t llm_usage = 0;
  uint64_t compression_metrics = 0;
  uint64_t dream_batch_send_stats = 0;
  uint64_t shared_service_rtt = 0;

  friend bool operator==(const TelemetryPrune&, const TelemetryPrune&) = default;
};

// Deletes, oldest first and at most max(limit, 1) rows per table, the
// measurement and trace rows that have aged out as of `now_ms`: traces, model
// usage and batch statistics after 365 days, compression metrics and
// round-trip times after 30 days. A row exactly that old stays. No
// transaction of its own: on an error the earlier deletes of the call stay
// unless the caller's transaction rolls back.
std::expected<TelemetryPrune, sqlite::SqliteError> prune_telemetry(sqlite::Connection& connection, int64_t now_ms,
                                                                   uint64_t limit);

}  // namespace ombrix_memory::maintenance
