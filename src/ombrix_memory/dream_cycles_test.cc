#include "ombrix_memory/dream_cycles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::dream_cycles {
namespace {

using sqlite::Connection;

constexpr int64_t kNow = 1'800'000'000'000;

// The lease columns of one cycle row; the rest of the row is fixed.
struct CycleRow {
  std::string status = "running";
  std::optional<std::string> run_owner = "runner-1";
  int64_t run_generation = 4;
  std::optional<int64_t> run_lease_until = kNow + 2'700'000;
};

void insert_cycle(Connection& db, const std::string& cycle_id, const CycleRow& row) {
  testing::run(db,
               "INSERT INTO dream_cycles (cycle_id, input_from_ts, input_to_ts, status, batch_stage, run_owner, "
               "run_generation, run_lease_until, snapshot_max_arrival_seq, created_at, updated_at) "
               "VALUES (?1, 0, 10000, ?2, 'pending', ?3, ?4, ?5, 0, 1, 1)",
               cycle_id, row.status, row.run_owner, row.run_generation, row.run_lease_until);
}

struct OwnsCase {
  const char* name;
  CycleRow row;
  std::optional<std::string> stored_id;  // none: the cycle has no row
  bool owns;
};

TEST(DreamCyclesOwnsLiveRun, AnswersTrueOnlyForTheUnfinishedCycleLeasedToTheRunUntilAfterNow) {
  const OwnsCase cases[] = {
      {"running, lease ahead", {}, "cycle-7", true},
      {"failed, lease ahead", {.status = "failed"}, "cycle-7", true},
      {"lease ends one ms after now", {.run_lease_until = kNow + 1}, "cycle-7", true},
      {"lease ends exactly now", {.run_lease_until = kNow}, "cycle-7", false},
      {"lease ended before now", {.run_lease_until = kNow - 1}, "cycle-7", false},
      {"done", {.status = "done"}, "cycle-7", false},
      {"abandoned", {.status = "abandoned"}, "cycle-7", false},
      {"other owner", {.run_owner = "runner-2"}, "cycle-7", false},
      {"owner differs only in case", {.run_owner = "Runner-1"}, "cycle-7", false},
      {"later generation", {.run_generation = 5}, "cycle-7", false},
      {"earlier generation", {.run_generation = 3}, "cycle-7", false},
      {"released", {.run_owner = std::nullopt, .run_lease_until = std::nullopt}, "cycle-7", false},
      {"only another cycle holds the lease", {}, "cycle-8", false},
      {"no cycle row", {}, std::nullopt, false},
  };
  testing::MigratedMemory memory;
  Connection& db = memory.db();
  for (const OwnsCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::run(db, "DELETE FROM dream_cycles");
    if (c.stored_id) insert_cycle(db, *c.stored_id, c.row);

    auto owns = owns_live_run(db, "cycle-7", "runner-1", 4, kNow);

    ASSERT_TRUE(owns) << owns.error().to_string();
    EXPECT_EQ(*owns, c.owns);
  }
}

TEST(DreamCyclesOwnsLiveRun, AFailingStatementIsTheEnginesError) {
  testing::TempDir dir;
  Connection db = testing::open_encrypted(dir / "memory.db");  // never migrated: no dream_cycles table

  auto owns = owns_live_run(db, "cycle-7", "runner-1", 4, kNow);

  ASSERT_FALSE(owns);
  EXPECT_NE(owns.error().message().find("no such table: dream_cycles"), std::string::npos) << owns.error().to_string();
}

}  // namespace
}  // namespace ombrix_memory::dream_cycles
