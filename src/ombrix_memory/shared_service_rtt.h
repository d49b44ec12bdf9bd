#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::shared_service_rtt {

// The timing of one call to a shared service; the database assigns the row's id.
struct RttRow {
  int64_t ts = 0;  // unix ms
  std::string route;
  int64_t rtt_ms = 0;
  uint16_t status = 0;  // HTTP status, 0 when no answer came
};

// One INSERT and no transaction of its own; answers the new row's id. A
// negative round trip (a clock stepping back) is stored as 0 and a status
// above 999 as 999: the columns admit only those, and a timing is worth
// keeping even when a service answers with a status outside HTTP's range.
std::expected<int64_t, sqlite::SqliteError> insert(sqlite::Connection& connection, const RttRow& row);

}  // namespace ombrix_memory::shared_service_rtt
