#include "ombrix_core/startup_health.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::startup_health {
namespace {

using daemon::db::Db;
using memory_startup::DatabaseStartupFailure;

// The record lives as long as the process and is never cleared, so one test
// follows it through a whole failed start-up, in order.
TEST(StartupHealthTest, FollowsTheStartUpFromNothingToAFailure) {
  backup::BackupHealth backups;
  std::optional<Db> registered;
  bool trusted = false;
  bool onboarded = false;
  const Sources sources{.backup_health = &backups,
                        .registered_db = [&] { return registered; },
                        .accessibility_trusted = [&] { return trusted; },
                        .onboarding_complete = [&] { return onboarded; }};
  int relaunches = 0;
  const auto relaunch = [&] { ++relaunches; };

  EXPECT_EQ(startup_health(sources).dump(),
            R"({"memory_ready":false,"memory_db_error":null,"memory_stage":null,"backup_status":"stale",)"
            R"("backup_failure":null,"backup_last_success_ms":null,"backup_last_failure_ms":null,)"
            R"("backup_duration_ms":null,"backup_generations":0,"backup_rotation_pending":false,)"
            R"("accessibility":false,"accessibility_degraded":false,"memory_degraded":false,"memory_fault":null,)"
            R"("memory_faults_total":0,"memory_writes_failing":false})");
  EXPECT_EQ(memory(registered).error(), "memory_starting");
  EXPECT_EQ(retry_startup(relaunch).error(), "No startup recovery is needed.");

  set_memory_stage(kUnlocking);
  EXPECT_EQ(retry_startup(relaunch).error(), "No startup recovery is needed.");
  set_memory_db_error(DatabaseStartupFailure::KeyUnavailable);
  set_memory_stage(kChecking);
  backups.record_failure("key_unavailable", 5);
  onboarded = true;

  const nlohmann::ordered_json failed = startup_health(sources);
  EXPECT_EQ(failed["memory_db_error"], "key_unavailable");
  EXPECT_EQ(failed["memory_stage"], "checking");
  EXPECT_EQ(failed["backup_status"], "failed");
  EXPECT_EQ(failed["backup_last_failure_ms"], 5);
  EXPECT_EQ(failed["accessibility_degraded"], true);
  EXPECT_EQ(memory(registered).error(), "memory_unavailable");
  EXPECT_EQ(missing_memory_reason(), "memory_unavailable");
  ASSERT_TRUE(retry_startup(relaunch));
  EXPECT_EQ(relaunches, 1);

  trusted = true;
  EXPECT_EQ(startup_health(sources)["accessibility_degraded"], false);
}

TEST(StartupHealthTest, AnOpenMemoryReportsItsFaultRecord) {
  ombrix_memory::testing::TempDir dir;
  auto db = Db::open_encrypted(dir / "memory.db", ombrix_memory::testing::test_key(), [] { return int64_t{1}; });
  ASSERT_TRUE(db) << db.error().to_string();
  backup::BackupHealth backups;
  const Sources sources{.backup_health = &backups,
                        .registered_db = [&] { return std::optional<Db>(*db); },
                        .accessibility_trusted = [] { return true; },
                        .onboarding_complete = [] { return false; }};
  EXPECT_EQ(memory(*db).has_value(), true);

  db->note_fault("test.read", true, ombrix_memory::FaultClass::Io);
  nlohmann::ordered_json answer = startup_health(sources);
  EXPECT_EQ(answer["memory_ready"], true);
  EXPECT_EQ(answer["memory_degraded"], true);
  EXPECT_EQ(answer["memory_fault"], "query");
  EXPECT_EQ(answer["memory_faults_total"], 1);

  db->note_fault("test.lock", false, ombrix_memory::FaultClass::LockPoisoned);
  answer = startup_health(sources);
  EXPECT_EQ(answer["memory_fault"], "lock_poisoned");
  EXPECT_EQ(answer["memory_faults_total"], 2);
  EXPECT_EQ(answer["memory_writes_failing"], false);
}

}  // namespace
}  // namespace ombrix_core::startup_health
