#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Where the events behind search hits happened, read in one statement.
namespace ombrix_memory::search::federated {

struct EventPlace {
  int64_t ts = 0;
  std::optional<std::string> app_bundle_id = std::nullopt;
  std::optional<std::string> window_title = std::nullopt;

  friend bool operator==(const EventPlace&, const EventPlace&) = default;
};

// The place of every event among `event_ids` that still exists, by id. No ids:
// nothing, without touching the database.
std::expected<std::map<int64_t, EventPlace>, sqlite::SqliteError> event_places(sqlite::Connection& connection,
                                                                              std::span<const int64_t> event_ids);

}  // namespace ombrix_memory::search::federated
