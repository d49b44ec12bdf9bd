#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::thread {

// Records an event on its thread: creates the row on the key's first event,
// else widens its activity span, counts the event and fills a missing title.
// `updated_at` takes the event time even for an older event. Answers the row id.
std::expected<int64_t, sqlite::SqliteError> upsert_from_event(sqlite::Connection& db, std::string_view thread_key,
                                                              std::string_view source,
                                                              std::optional<std::string_view> window_title,
                                                              int64_t event_ts);

// Stores a model-written summary of the thread, sanitised, and brings the
// thread's search document in line (a failure there is left to the journal);
// text shaped like an instruction to a model is dropped (and counted) without
// writing. A key that names no thread changes nothing; neither case is an error.
std::expected<void, sqlite::SqliteError> set_summary(sqlite::Connection& db, std::string_view thread_key,
                                                     std::string_view summary, int64_t now_ms);

}  // namespace ombrix_memory::thread
