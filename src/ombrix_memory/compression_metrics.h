#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// How much context compression saved on one assembled context: counts and
// times only, and the query's hash in place of the query.
namespace ombrix_memory::compression_metrics {

struct MetricRow {
  int64_t ts = 0;  // unix ms
  std::string query_hash;
  std::string path;  // "raw" or "compressed"
  int64_t pre_tokens = 0;
  int64_t post_tokens = 0;
  int64_t compress_ms = 0;
  int64_t assemble_ms = 0;
};

// One INSERT and no transaction of its own; answers the new row's id. A path
// other than "raw" or "compressed" is the engine's constraint error.
std::expected<int64_t, sqlite::SqliteError> insert(sqlite::Connection& connection, const MetricRow& row);

}  // namespace ombrix_memory::compression_metrics
