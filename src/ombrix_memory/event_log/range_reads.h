#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/event_log/records.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Reads of the event log by time. Ranges are half-open: from <= ts < to.
namespace ombrix_memory::event_log {

// "(source = 'ai_session' AND kind = 'handoff')", each column name after
// `column_prefix` (such as "e.") for queries over an aliased event_log.
std::string handoff_condition(std::string_view column_prefix);

// Every event in the range, by ts then id.
std::expected<std::vector<EventText>, sqlite::SqliteError> events_in_range(sqlite::Connection& db, int64_t from,
                                                                           int64_t to);

// The events in the range, by ts then id, split by the batch rule.
std::expected<PartitionedEvents, sqlite::SqliteError> events_in_range_partitioned(sqlite::Connection& db,
                                                                                 int64_t from, int64_t to);

// Whether any event in the range may go to a model batch.
std::expected<bool, sqlite::SqliteError> has_batch_eligible_in_range(sqlite::Connection& db, int64_t from, int64_t to);

std::expected<int64_t, sqlite::SqliteError> count_in_range(sqlite::Connection& db, int64_t from, int64_t to);

std::expected<int64_t, sqlite::SqliteError> count_source_in_range(sqlite::Connection& db, std::string_view source,
                                                                  int64_t from, int64_t to);

// The number of distinct clock hours (ts / 3,600,000) that hold an event in the range.
std::expected<int64_t, sqlite::SqliteError> hours_covered(sqlite::Connection& db, int64_t from, int64_t to);

// Whether an event has ts >= `t`.
std::expected<bool, sqlite::SqliteError> any_since(sqlite::Connection& db, int64_t t);

// Whether an event has ts < `t`.
std::expected<bool, sqlite::SqliteError> any_before(sqlite::Connection& db, int64_t t);

}  // namespace ombrix_memory::event_log
