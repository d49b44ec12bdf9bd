#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/migration_runner/migration.h"
#include "ombrix_memory/migration_runner/runner.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::testing {

// A migration whose name the test knows to be valid.
inline migration_runner::Migration migration(std::string_view full_name, std::string sql) {
  auto built = migration_runner::Migration::from_sql(full_name, std::move(sql));
  if (!built) throw std::runtime_error(built.error().to_string());
  return std::move(*built);
}

// The versions `history_table` records, in ascending order.
inline std::vector<int32_t> applied_versions(sqlite::Connection& connection, std::string_view history_table) {
  auto history = migration_runner::applied_migrations(connection, history_table);
  if (!history) throw std::runtime_error(history.error().to_string());
  std::vector<int32_t> versions;
  for (const auto& row : *history) versions.push_back(row.version());
  return versions;
}

}  // namespace ombrix_memory::testing
