#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ombrix_memory/embedded/migrations.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::testing {

// Migrates with the embedded migrations up to and including `version` only, in
// the embedded order, as a build that stopped there would have.
inline void migrate_to(sqlite::Connection& connection, int32_t version) {
  auto all = embedded::migrations::list();
  if (!all) throw std::runtime_error(all.error().to_string());
  std::vector<migration_runner::Migration> upto;
  for (auto& migration : *all) {
    if (migration.version() <= version) upto.push_back(std::move(migration));
  }
  if (auto done = migrate_and_check(connection, upto); !done) throw std::runtime_error(done.error().to_string());
}

}  // namespace ombrix_memory::testing
