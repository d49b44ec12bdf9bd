// A backup whose process dies part way: the snapshots published before stay
// intact, nothing unverified carries a published name, and the abandoned
// temporary file goes with the retention sweep.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_base/sync_point.h"
#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/backup/test_backups.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;
using testing::BackupTest;

constexpr const char* kCrashFolder = "OMBRIX_TEST_BACKUP_CRASH_FOLDER";
constexpr const char* kCrashPoint = "OMBRIX_TEST_BACKUP_CRASH_POINT";
constexpr const char* kCrashReadyFd = "OMBRIX_TEST_BACKUP_CRASH_READY_FD";

// The other process of ABackupKilledPartWay, run before main when this
// program is started as that process, so that it is never listed among the
// tests: it backs up the memory in the folder a few pages per step and, at the
// named point, says so and waits to be killed.
[[maybe_unused]] const bool kRanAsCrashingBackup = [] {
  const char* folder = std::getenv(kCrashFolder);
  if (folder == nullptr) return false;
  const std::string point = std::getenv(kCrashPoint);
  const int ready = std::atoi(std::getenv(kCrashReadyFd));
  const DbKey key = ombrix_memory::testing::test_key();
  sqlite::Connection live = ombrix_memory::testing::open_encrypted(fs::path(folder) / "memory.db", key);
  BackupCoordinator coordinator(fs::path(folder) / "backups", BackupSettings{.pages_per_step = 4},
                                std::make_shared<RealFilesystem>(), std::make_shared<ThreadSleeper>(),
                                ombrix_base::MonotonicClock::steady(), BackupTest::kWeekMs);
  ombrix_base::sync_point::Scope scope;
  int passes = 0;
  scope.on(point, [&] {
    if (++passes < 3 && point == "backup.copy:step") return;
    if (write(ready, "x", 1) != 1) _exit(2);
    for (;;) pause();
  });
  auto prepared = coordinator.prepare_snapshot(key, BackupTest::kNow, "crash");
  if (!prepared) _exit(3);
  auto pending = coordinator.copy_prepared_to_closed(live, std::move(*prepared));
  if (!pending) _exit(4);
  (void)coordinator.publish(key, std::move(*pending), true);
  _exit(5);  // the point was never reached
}();

class CrashTest : public BackupTest {};

TEST_F(CrashTest, ABackupKilledPartWayLeavesThePublishedSnapshotsAlone) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  ASSERT_TRUE(
      live_.execute_batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                          "INSERT INTO notes (body) SELECT printf('%0400d', i) FROM n"));
  auto previous = snapshot(kNow - kDayMs, "before", true);
  ASSERT_TRUE(previous) << previous.error();

  for (const char* point : {"backup.copy:step", "backup.publish:verified"}) {
    SCOPED_TRACE(point);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Fork and exec, not fork alone: a forked copy of a process whose threads
    // may hold locks could deadlock on them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      setenv(kCrashFolder, dir_.path().c_str(), 1);
      setenv(kCrashPoint, point, 1);
      setenv(kCrashReadyFd, std::to_string(ready[1]).c_str(), 1);
      execl("/proc/self/exe", "ombrix_memory_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    char byte = 0;
    const bool reached = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(reached) << "the backup process ended with " << status << " before the point";
    EXPECT_TRUE(WIFSIGNALED(status));

    // Only the temporary file (and perhaps its journal) is new.
    EXPECT_TRUE(names().contains(".backup-1800000000000-crash.tmp"));
    for (const std::string& name : names()) {
      if (name == previous->record.path.filename()) continue;
      EXPECT_TRUE(name.starts_with(".backup-1800000000000-crash.tmp")) << name;
    }
    EXPECT_EQ(coordinator_->list_verified_snapshots(key_), std::vector<BackupRecord>{previous->record});
    EXPECT_EQ(count_notes(previous->record.path), 3003);
    for (const std::string& name : names()) {
      if (name.starts_with(".backup-")) fs::remove(backups_ / name);
    }
  }

  // A crash that left its temporary file behind: the sweep removes it once it expired.
  fs::copy_file(previous->record.path, backups_ / ".backup-1800000000000-crash.tmp");
  auto next = snapshot(kNow + 1, "after", true);
  ASSERT_TRUE(next) << next.error();
  auto swept = coordinator_->prune_expired(key_, kNow + kWeekMs);
  ASSERT_TRUE(swept);
  EXPECT_EQ(names(), std::set<std::string>{next->record.path.filename()});
}

}  // namespace
}  // namespace ombrix_memory::backup
