#include "ombrix_core/backup/desktop_backups.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <vector>

#include "ombrix_core/backup_retention.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::backup {
namespace {

namespace fs = std::filesystem;
using memory_startup::DatabaseStartupFailure;
using memory_startup::LiveStore;

constexpr int64_t kNow = 1'800'000'000'000;

// A live memory in a data folder and the desktop's backups over it, its key
// looked up as the start-up would find it.
class DesktopBackupsTest : public ::testing::Test {
 protected:
  DesktopBackupsTest() {
    auto made = live_.execute_batch("CREATE TABLE notes (body TEXT) STRICT; INSERT INTO notes VALUES ('one');");
    if (!made) throw std::runtime_error(made.error().to_string());
  }

  ombrix_memory::testing::TempDir dir_;
  ombrix_memory::sqlite::Connection live_ = ombrix_memory::testing::open_encrypted(dir_ / "memory.db");
  std::optional<DatabaseStartupFailure> key_failure_;
  DesktopBackups backups_{[this](LiveStore) -> std::expected<ombrix_memory::DbKey, DatabaseStartupFailure> {
    if (key_failure_) return std::unexpected(*key_failure_);
    return ombrix_memory::testing::test_key();
  }};
};

TEST_F(DesktopBackupsTest, EveryOperationNeedsTheRuntimeFirst) {
  EXPECT_EQ(backups_.runtime().error(), "backup_not_configured");
  EXPECT_EQ(backups_.open_folder([](const fs::path&) { return true; }).error(), "backup_not_configured");
  EXPECT_EQ(backups_.retention_get().error(), "backup_not_configured");
  EXPECT_EQ(backups_.retention_set(7, kNow).error(), "backup_not_configured");
  EXPECT_EQ(backups_.prune_expired(kNow).error(), "backup_not_configured");
}

TEST_F(DesktopBackupsTest, InstallsOverAPrivateCanonicalFolderWithTheStoredRetention) {
  fs::create_directory(dir_ / "backups");
  fs::permissions(dir_ / "backups", fs::perms::all);
  ASSERT_TRUE(backup_retention::save(dir_ / "backup.json", 3));
  const fs::path link = dir_ / "link";
  fs::create_directory_symlink(dir_.path(), link);

  backups_.install_runtime(link, link / "memory.db");
  auto runtime = backups_.runtime();
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_EQ(runtime->coordinator.dir(), fs::canonical(dir_ / "backups"));
  EXPECT_EQ(runtime->settings_path, fs::canonical(dir_.path()) / "backup.json");
  EXPECT_EQ(runtime->coordinator.retention_ms(), 3 * backup_retention::kDayMs);
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "backups").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(backups_.health().view(), HealthView{});

  std::vector<fs::path> opened;
  const auto opener = [&](const fs::path& folder) {
    opened.push_back(folder);
    return opened.size() == 1;
  };
  EXPECT_TRUE(backups_.open_folder(opener));
  EXPECT_EQ(backups_.open_folder(opener).error(), "open_folder");
  EXPECT_EQ(opened, (std::vector<fs::path>(2, fs::canonical(dir_ / "backups"))));
}

TEST_F(DesktopBackupsTest, ABackupsPathThatIsAFileLeavesNoRuntimeAndRecordsWhy) {
  std::ofstream(dir_ / "backups") << "not a folder";
  backups_.install_runtime(dir_.path(), dir_ / "memory.db");
  EXPECT_EQ(backups_.runtime().error(), "backup_not_configured");
  const HealthView view = backups_.health().view();
  EXPECT_EQ(view.status, BackupStatus::Failed);
  EXPECT_EQ(view.failure, "backup_directory");
  EXPECT_EQ(view.last_failure_ms, 0);
}

TEST_F(DesktopBackupsTest, RetentionChangesAreCheckedSavedAndSweptAtOnce) {
  backups_.install_runtime(dir_.path(), dir_ / "memory.db");
  auto initial = backups_.retention_get();
  ASSERT_TRUE(initial) << initial.error();
  EXPECT_EQ((*initial)["retention_days"], 7);
  EXPECT_EQ((*initial)["snapshots"]["count"], 0);

  for (uint64_t refused : {0, 31}) {
    EXPECT_EQ(backups_.retention_set(refused, kNow).error(), "expected backup retention days between 1 and 30");
  }
  EXPECT_FALSE(fs::exists(dir_ / "backup.json"));

  auto set = backups_.retention_set(12, kNow);
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ((*set)["retention_days"], 12);
  EXPECT_EQ(backup_retention::load(dir_ / "backup.json"), 12u);
  EXPECT_EQ(backups_.runtime()->coordinator.retention_ms(), 12 * backup_retention::kDayMs);

  // The change is saved even when the sweep cannot run.
  key_failure_ = DatabaseStartupFailure::RecoveryRequired;
  ASSERT_TRUE(backups_.retention_set(20, kNow));
  EXPECT_EQ(backup_retention::load(dir_ / "backup.json"), 20u);
}

TEST_F(DesktopBackupsTest, ASweepNeedsTheStoreAndItsKey) {
  backups_.install_runtime(dir_.path(), dir_ / "memory.db");
  auto swept = backups_.prune_expired(kNow);
  ASSERT_TRUE(swept) << swept.error();
  EXPECT_EQ(swept->remaining, 0u);

  key_failure_ = DatabaseStartupFailure::KeyUnavailable;
  EXPECT_EQ(backups_.prune_expired(kNow).error(), "key_unavailable");
  key_failure_.reset();
  fs::rename(dir_ / "memory.db", dir_ / "moved.db");
  std::ofstream(dir_ / "memory.db-wal") << "";
  EXPECT_EQ(backups_.prune_expired(kNow).error(), "recovery_required");
}

// The daily snapshot of a memory at the current schema through its handle.
class DailySnapshotTest : public DesktopBackupsTest {
 protected:
  static constexpr int64_t kDayMs = 86'400'000;

  DailySnapshotTest() {
    auto migrated = ombrix_memory::migrate_and_check(live_);
    if (!migrated) throw std::runtime_error(migrated.error().to_string());
  }

  // Backups as another run of the program would have them, over the same folder.
  std::unique_ptr<DesktopBackups> fresh_backups() {
    auto backups = std::make_unique<DesktopBackups>(
        [](LiveStore) { return std::expected<ombrix_memory::DbKey, DatabaseStartupFailure>(test_key()); });
    backups->install_runtime(dir_.path(), dir_ / "memory.db");
    return backups;
  }

  size_t snapshots() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "backups"), fs::directory_iterator()));
  }

  static ombrix_memory::DbKey test_key() { return ombrix_memory::testing::test_key(); }

  daemon::db::Db db_ =
      daemon::db::Db::create(ombrix_memory::testing::open_encrypted(dir_ / "memory.db"), [] { return kNow; });
};

TEST_F(DailySnapshotTest, OneSnapshotADayAtTheCurrentSchema) {
  auto backups = fresh_backups();
  DesktopBackups& daily = *backups;
  ASSERT_TRUE(daily.ensure_daily_snapshot(db_, kNow, 0));
  EXPECT_EQ(snapshots(), 1u);
  HealthView view = daily.health().view();
  EXPECT_EQ(view.status, BackupStatus::Healthy);
  EXPECT_EQ(view.last_success_ms, kNow);
  EXPECT_EQ(view.generations, 1u);

  // The same local day: nothing to do; after midnight at the local offset it looks again.
  ASSERT_TRUE(daily.ensure_daily_snapshot(db_, kNow + 3'600'000, 0));
  EXPECT_EQ(daily.health().view().last_success_ms, kNow);
  ASSERT_TRUE(daily.ensure_daily_snapshot(db_, kNow + 3'600'000, 15 * 3600 + 1800));
  EXPECT_EQ(daily.health().view().last_success_ms, kNow + 3'600'000);
}

TEST_F(DailySnapshotTest, TodaysVerifiedSnapshotFromAnotherRunIsAdoptedWithoutACopy) {
  ASSERT_TRUE(fresh_backups()->ensure_daily_snapshot(db_, kNow - 60'000, 0));
  ASSERT_EQ(snapshots(), 1u);

  auto later = fresh_backups();
  ASSERT_TRUE(later->ensure_daily_snapshot(db_, kNow, 0));
  EXPECT_EQ(snapshots(), 1u);
  const HealthView view = later->health().view();
  EXPECT_EQ(view.status, BackupStatus::Healthy);
  EXPECT_EQ(view.last_success_ms, kNow - 60'000);
  EXPECT_EQ(view.duration_ms, 0u);

  // Yesterday's snapshot does not count for today.
  auto tomorrow = fresh_backups();
  ASSERT_TRUE(tomorrow->ensure_daily_snapshot(db_, kNow + kDayMs, 0));
  EXPECT_EQ(tomorrow->health().view().last_success_ms, kNow + kDayMs);
}

TEST_F(DailySnapshotTest, EveryFailureIsRecordedBeforeItIsReturned) {
  EXPECT_EQ(backups_.ensure_daily_snapshot(db_, kNow, 0).error(), "backup_not_configured");
  EXPECT_EQ(backups_.health().view().failure, "backup_not_configured");

  // A copy that cannot be published: the backups folder loses its owner's write permission.
  auto failing = fresh_backups();
  if (geteuid() != 0) {
    fs::permissions(dir_ / "backups", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(failing->ensure_daily_snapshot(db_, kNow, 0));
    fs::permissions(dir_ / "backups", fs::perms::owner_all);
    EXPECT_EQ(failing->health().view().status, BackupStatus::Failed);
    EXPECT_EQ(failing->health().view().last_failure_ms, kNow);
  }

  key_failure_ = DatabaseStartupFailure::RecoveryRequired;
  backups_.install_runtime(dir_.path(), dir_ / "memory.db");
  EXPECT_EQ(backups_.ensure_daily_snapshot(db_, kNow + 5, 0).error(), "recovery_required");
  const HealthView view = backups_.health().view();
  EXPECT_EQ(view.status, BackupStatus::Failed);
  EXPECT_EQ(view.failure, "recovery_required");
  EXPECT_EQ(view.last_failure_ms, kNow + 5);
}

TEST(BackupNonceTest, IsTwentyFourLowerHexDigitsAndFresh) {
  auto first = nonce();
  auto second = nonce();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 24u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*first, *second);
}

TEST(BackupLocalDayTest, CountsTheDayAtTheLocalOffset) {
  struct Case {
    int64_t now_ms;
    int32_t offset;
    uint32_t day;
  };
  for (const Case& c : {Case{0, 0, 19700101}, Case{1'800'000'000'000, 0, 20270115},
                        Case{1'800'000'000'000 - 1'000 * 8 * 3600, -9 * 3600, 20270114},
                        Case{1'799'971'200'000, 0, 20270115}, Case{1'799'971'199'999, 0, 20270114},
                        Case{1'799'971'199'999, 1, 20270115}, Case{-1, 0, 19691231}}) {
    EXPECT_EQ(local_day(c.now_ms, c.offset), c.day) << c.now_ms << " " << c.offset;
  }
}

}  // namespace
}  // namespace ombrix_core::backup
