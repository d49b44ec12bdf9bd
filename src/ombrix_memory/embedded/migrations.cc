#include "ombrix_memory/embedded/migrations.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/embedded/sql_files.h"
#include "ombrix_memory/migrations.h"

namespace ombrix_memory::embedded::migrations {

using migration_runner::Migration;
using migration_runner::RunnerError;

std::expected<std::vector<Migration>, RunnerError> list() {
  const std::span<const SqlFile> files = sql_files();
  std::vector<Migration> migrations;
  for (int32_t version : kOrder) {
    auto file = std::ranges::lower_bound(files, version, {}, &SqlFile::version);
    if (file == files.end() || file->version != version) continue;
    auto migration =
        OMBRIX_TRY(Migration::from_sql(fmt::format("V{}__{}", file->version, file->name), std::string(file->sql)));
    migrations.push_back(std::move(migration));
  }
  return migrations;
}

std::expected<migration_runner::Runner, RunnerError> runner() {
  auto migrations = OMBRIX_TRY(list());
  return migration_runner::Runner(std::move(migrations),
                                  {.history_table = std::string(kMigrationHistoryTable),
                                   .target = migration_runner::Target::latest(),
                                   .grouping = migration_runner::Grouping::TransactionPerStatement,
                                   .checks = {.abort_divergent = true, .abort_missing = true}});
}

}  // namespace ombrix_memory::embedded::migrations
