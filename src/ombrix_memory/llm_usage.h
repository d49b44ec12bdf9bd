#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::llm_usage {

// One llm_usage row as written; the database assigns its id.
struct UsageRow {
  int64_t ts = 0;  // unix ms
  std::string route;
  std::string prompt_id;
  uint32_t prompt_version = 0;
  std::string model;
  int64_t input_tokens = 0;
  int64_t output_tokens = 0;
  int64_t cache_read_tokens = 0;
  int64_t cache_write_tokens = 0;
  bool estimated = false;
  std::optional<int64_t> first_token_ms;
  int64_t total_ms = 0;
  std::string outcome;
};

// One INSERT and no transaction of its own; answers the new row's id. A route
// or outcome outside the table's lists is the engine's constraint error.
std::expected<int64_t, sqlite::SqliteError> insert(sqlite::Connection& connection, const UsageRow& row);

}  // namespace ombrix_memory::llm_usage
