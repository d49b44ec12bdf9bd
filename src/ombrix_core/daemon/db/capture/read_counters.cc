#include "ombrix_core/daemon/db/capture/read_counters.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/event_log/range_reads.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db::capture {

namespace event_log = ombrix_memory::event_log;
using ombrix_memory::sqlite::Connection;

bool has_ever_captured(const Db& db) {
  auto any = db.with_conn("event_log.any_since", [](Connection& connection) { return event_log::any_since(connection, 0); });
  return any.value_or(true);
}

int64_t events_count(const Db& db, int64_t from_ms, int64_t to_ms) {
  auto count = db.with_conn("event_log.count_in_range", [&](Connection& connection) {
    return event_log::count_in_range(connection, from_ms, to_ms);
  });
  return count.value_or(0);
}

int64_t hours_covered(const Db& db, int64_t from_ms, int64_t to_ms) {
  auto hours = db.with_conn("event_log.hours_covered", [&](Connection& connection) {
    return event_log::hours_covered(connection, from_ms, to_ms);
  });
  return hours.value_or(0);
}

std::optional<event_log::EventSource> event_source(const Db& db, int64_t event_id) {
  auto found = db.with_conn("events.source", [&](Connection& connection) {
    return event_log::source_by_id(connection, event_id);
  });
  return found.value_or(std::nullopt);
}

}  // namespace ombrix_core::daemon::db::capture
