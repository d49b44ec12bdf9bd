#pragma once

#include <expected>
#include <string_view>

#include "ombrix_memory/hot/event.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

namespace ombrix_memory::hot {

// The hot projection of event_log: byte-capped prefixes of the six texts as
// blobs, with their full lengths beside them, so a reader never moves more than
// the caps per row. Callers append their own WHERE and ORDER BY. Columns:
// 0 id, 1 ts, 2 last_seen_at, 3/4 source prefix/bytes, 5/6 kind, 7/8 app_bundle_id,
// 9/10 window_title, 11/12 thread_key, 13 content prefix, 14 content characters,
// 15 content bytes, 16 dwell_ms, 17 display_id.
inline constexpr std::string_view kHotProjection =
    "SELECT id, ts, last_seen_at, "
    "COALESCE(substr(CAST(source AS BLOB), 1, 4096), X''), length(CAST(source AS BLOB)), "
    "COALESCE(substr(CAST(kind AS BLOB), 1, 4096), X''), length(CAST(kind AS BLOB)), "
    "substr(CAST(app_bundle_id AS BLOB), 1, 16384), length(CAST(app_bundle_id AS BLOB)), "
    "substr(CAST(window_title AS BLOB), 1, 16384), length(CAST(window_title AS BLOB)), "
    "substr(CAST(thread_key AS BLOB), 1, 16384), length(CAST(thread_key AS BLOB)), "
    "COALESCE(substr(CAST(content AS BLOB), 1, 65536), X''), length(content), "
    "length(CAST(content AS BLOB)), dwell_ms, display_id "
    "FROM event_log";

// Decodes the current row of a statement over kHotProjection. A prefix whose
// only fault is a multi-byte character cut at its end keeps the bytes before
// it; any other invalid UTF-8 is an InvalidUtf8 error, a value of the wrong
// storage class an InvalidColumnType error. A text is flagged truncated when
// its decoded prefix is shorter in bytes than the column's full length.
std::expected<HotEvent, sqlite::SqliteError> hot_event_from_row(const sqlite::Statement& row);

}  // namespace ombrix_memory::hot
