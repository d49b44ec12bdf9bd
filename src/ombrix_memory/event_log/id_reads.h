#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Reads of one event by its id.
namespace ombrix_memory::event_log {

struct EventSource {
  std::string source;
  std::optional<std::string> app_bundle_id;

  friend bool operator==(const EventSource&, const EventSource&) = default;
};

// Where the event came from; nothing when no row has that id.
std::expected<std::optional<EventSource>, sqlite::SqliteError> source_by_id(sqlite::Connection& db, int64_t id);

}  // namespace ombrix_memory::event_log
