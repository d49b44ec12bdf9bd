#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory::testing {

// Opens (creating if needed) an unencrypted database, for tests where the key plays no part.
inline sqlite::Connection open_plain(const std::filesystem::path& path) {
  // A plaintext store is migrated like any other, and the schema has vec0 tables.
  vector::register_extension();
  auto connection = sqlite::Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenCreate);
  if (!connection) throw std::runtime_error(connection.error().to_string());
  return std::move(*connection);
}

inline bool has_table(sqlite::Connection& connection, std::string_view name) {
  auto count = connection.query_row(
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, name);
  if (!count) throw std::runtime_error(count.error().to_string());
  return *count == 1;
}

}  // namespace ombrix_memory::testing
