#include "ombrix_core/backup/health.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ombrix_core::backup {
namespace {

ombrix_memory::backup::PublishedSnapshot published(uint32_t schema_version, uint64_t generations, bool pending) {
  return {.record = {.path = "/b/backup-1-a.db", .schema_version = schema_version, .timestamp_ms = 1},
          .generations = generations,
          .rotation_pending = pending};
}

TEST(BackupHealthTest, AtLaunchIsStaleWithNothingRecorded) {
  BackupHealth health;
  EXPECT_EQ(health_document(health.view()).dump(),
            R"({"status":"stale","failure":null,"last_success_ms":null,"last_failure_ms":null,)"
            R"("duration_ms":null,"generations":0,"rotation_pending":false})");
}

TEST(BackupHealthTest, OnlyTheDailySnapshotMakesItHealthyAndFailuresKeepTheLastSuccess) {
  BackupHealth health;
  health.record_startup_snapshot(published(135, 2, true), 100, 40);
  EXPECT_EQ(health_document(health.view()).dump(),
            R"({"status":"stale","failure":null,"last_success_ms":100,"last_failure_ms":null,)"
            R"("duration_ms":40,"generations":2,"rotation_pending":true})");
  EXPECT_FALSE(health.daily_snapshot_done(20270115, 135));

  health.record_failure("copy", 200);
  health.record_success(published(136, 1, false), 300, 20270115, 7);
  EXPECT_EQ(health_document(health.view()).dump(),
            R"({"status":"healthy","failure":null,"last_success_ms":300,"last_failure_ms":200,)"
            R"("duration_ms":7,"generations":1,"rotation_pending":false})");
  EXPECT_TRUE(health.daily_snapshot_done(20270115, 136));
  EXPECT_FALSE(health.daily_snapshot_done(20270116, 136));
  EXPECT_FALSE(health.daily_snapshot_done(20270115, 137));

  health.record_failure("deadline", 400);
  EXPECT_FALSE(health.daily_snapshot_done(20270115, 136));
  EXPECT_EQ(health_document(health.view()).dump(),
            R"({"status":"failed","failure":"deadline","last_success_ms":300,"last_failure_ms":400,)"
            R"("duration_ms":7,"generations":1,"rotation_pending":false})");

  health.set_generations(4);
  health.record_recovery_required();
  const HealthView view = health.view();
  EXPECT_EQ(view.status, BackupStatus::RecoveryRequired);
  EXPECT_EQ(view.failure, "recovery_required");
  EXPECT_EQ(view.generations, 4u);
}

}  // namespace
}  // namespace ombrix_core::backup
