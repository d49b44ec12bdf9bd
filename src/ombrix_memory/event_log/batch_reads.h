#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "ombrix_memory/error.h"
#include "ombrix_memory/event_log/records.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

// Reads of events by id for model batches.
namespace ombrix_memory::event_log {

// The listed events in list order, split by the batch rule. Strict: an id that
// is missing, a row whose columns are not of their declared shape or whose
// texts hold a NUL, a row that changes between the reads or a body that is not
// text fails the whole call with BatchInputUnavailable, so a batch is never
// built from part of its inputs.
std::expected<PartitionedEvents, MemoryError> partition_events_by_ids(sqlite::Connection& db,
                                                                      std::span<const int64_t> ids);

// Maps a row of (id, ts, last_seen_at, source, kind, app_bundle_id,
// window_title, thread_key, dwell_ms, display_id).
std::expected<EventMetadata, sqlite::SqliteError> event_metadata_from_row(const sqlite::Statement& row);

// The event's body cut to its first `max_chars` characters, for a model batch;
// no text when the event is missing or not batch eligible.
std::expected<BatchEventText, sqlite::SqliteError> batch_event_text(sqlite::Connection& db, int64_t id,
                                                                   uint64_t max_chars);

}  // namespace ombrix_memory::event_log
