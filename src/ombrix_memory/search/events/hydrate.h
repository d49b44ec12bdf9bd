#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search::events {

struct EventRow {
  int64_t id = 0;
  int64_t ts = 0;
  std::optional<std::string> window_title;
  std::string content;
};

struct Hydrated {
  std::vector<EventRow> rows;
  uint64_t text_bytes = 0;  // titles and contents read
  bool complete = true;  // false when the 2 MiB text budget stopped the reads
};

// The rows of `ids` that exist, read back 100 at a time until 2 MiB of text is read.
std::expected<Hydrated, sqlite::SqliteError> hydrate(sqlite::Connection& db, std::span<const int64_t> ids);

}  // namespace ombrix_memory::search::events
