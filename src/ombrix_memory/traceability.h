#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::traceability {

// One traceability_log row as written; the database assigns its id.
struct TraceRow {
  int64_t ts = 0;  // unix ms
  std::string route;
  std::string purpose;
  std::string destination;
  int64_t chunk_bytes = 0;
  std::string chunk_xxh64;
  bool third_party = false;
  std::string kind;
  std::optional<std::string> url;
};

// One INSERT and no transaction of its own, so it runs inside a caller's
// transaction or, alone, as its own atomic write.
std::expected<void, sqlite::SqliteError> insert(sqlite::Connection& connection, const TraceRow& row);

}  // namespace ombrix_memory::traceability
