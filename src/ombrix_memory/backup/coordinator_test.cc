#include "ombrix_memory/backup/coordinator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "ombrix_base/sync_point.h"
#include "ombrix_memory/backup/test_backups.h"
#include "ombrix_memory/backup/verify.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/testing/failing_vfs.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;
using testing::BackupTest;

uint32_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::string temporary_name(int64_t ts, const std::string& token) {
  return ".backup-" + std::to_string(ts) + "-" + token + ".tmp";
}

class CoordinatorTest : public BackupTest {};

TEST_F(CoordinatorTest, APublishedSnapshotIsAPrivateVerifiedCopy) {
  auto first = snapshot(kNow, "abc123");
  ASSERT_TRUE(first) << first.error();
  const fs::path path = backups_ / "backup-1800000000000-abc123G1.db";
  EXPECT_EQ(first->record, (BackupRecord{path, std::nullopt, kNow}));
  EXPECT_EQ(first->generations, 1u);
  EXPECT_FALSE(first->rotation_pending);
  EXPECT_EQ(names(), std::set<std::string>{path.filename()});
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(backups_), 0700u);
  EXPECT_EQ(count_notes(path), 3);

  // Writes after the copy are not in it; the next snapshot has them and, with
  // rotation, replaces the first.
  ASSERT_TRUE(live_.execute_batch("INSERT INTO notes (body) VALUES ('fourth')"));
  auto second = snapshot(kNow + 1, "def456", true);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->record.path.filename(), "backup-1800000000001-def456G2.db");
  EXPECT_EQ(second->generations, 1u);
  EXPECT_EQ(names(), std::set<std::string>{"backup-1800000000001-def456G2.db"});
  EXPECT_EQ(count_notes(second->record.path), 4);
  EXPECT_EQ(coordinator_->list_verified_snapshots(key_), std::vector<BackupRecord>{second->record});
}

TEST_F(CoordinatorTest, OnlyLettersAndDigitsMakeAToken) {
  for (const char* token : {"a-b", "a_b", "", "ab/../c", "tok.db"}) {
    EXPECT_EQ(coordinator_->prepare_snapshot(key_, kNow, token).error(), BackupError::Copy) << token;
    EXPECT_EQ(coordinator_->create_pre_migration_snapshot(live_, key_, kNow, token, 136).error(), BackupError::Copy)
        << token;
  }
  EXPECT_TRUE(names().empty());
}

TEST_F(CoordinatorTest, AReservedFileThatGainedALinkIsNotUsed) {
  fs_->before(Op::Metadata, [&](const fs::path& path) { fs::create_hard_link(path, dir_ / "stolen"); });
  EXPECT_EQ(coordinator_->prepare_snapshot(key_, kNow, "tok").error(), BackupError::Permission);
  EXPECT_TRUE(names().empty());
}

// Whatever step of a backup fails, the snapshot published before stays
// intact and verifiable, and no unverified file carries a published name.
TEST_F(CoordinatorTest, AFailingStepLeavesThePreviousSnapshotsIntact) {
  auto previous = snapshot(kNow - kDayMs, "before");
  ASSERT_TRUE(previous) << previous.error();
  const std::string next_tmp = temporary_name(kNow, "next");
  const auto is_next = [&](const fs::path& path) { return path.filename() == next_tmp; };
  struct Case {
    Op op;
    std::function<bool(const fs::path&)> matches;
    BackupError expected;
    bool temporary_left;  // an abandoned temporary file, for the retention sweep
  };
  const Case cases[] = {
      {Op::ReservePrivateFile, {}, BackupError::Copy, false},
      {Op::Metadata, is_next, BackupError::Permission, false},
      {Op::SyncFile, {}, BackupError::Publish, true},
      {Op::Entries, {}, BackupError::Directory, true},
      {Op::Rename, {}, BackupError::Publish, true},
      // The look at the file that verification takes, after the flush.
      {Op::Metadata, [&, looks = 0](const fs::path& p) mutable { return is_next(p) && ++looks == 2; },
       BackupError::Permission, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    fs_->heal();
    fs_->fail(c.op, std::errc::no_space_on_device, c.matches);
    auto failed = snapshot(kNow, "next", true);
    fs_->heal();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.expected);
    std::set<std::string> expected{previous->record.path.filename()};
    if (c.temporary_left) expected.insert(next_tmp);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(coordinator_->list_verified_snapshots(key_), std::vector<BackupRecord>{previous->record});
    std::error_code ignored;
    fs::remove(backups_ / next_tmp, ignored);
  }
}

TEST_F(CoordinatorTest, ARenameThatCannotBeMadeDurableIsNotTrustedUntilItIs) {
  auto previous = snapshot(kNow - kDayMs, "before");
  ASSERT_TRUE(previous);
  fs_->fail(Op::SyncDirectory, std::errc::io_error);
  auto unsynced = snapshot(kNow, "next", true);
  ASSERT_FALSE(unsynced);
  EXPECT_EQ(unsynced.error(), BackupError::Publish);
  const fs::path published = backups_ / "backup-1800000000000-nextG2.db";
  EXPECT_EQ(names(), (std::set<std::string>{previous->record.path.filename(), published.filename()}));
  EXPECT_EQ(coordinator_->retry_failed_publications(), std::set<fs::path>{published});
  EXPECT_EQ(coordinator_->list_verified_snapshots(key_), std::vector<BackupRecord>{previous->record});
  // A sweep keeps it, and counts it among the copies it could not verify.
  auto swept = coordinator_->prune_expired(key_, kNow);
  ASSERT_TRUE(swept);
  EXPECT_EQ(*swept, (PruneReport{.removed = 0, .failed = 0, .unverified_kept = 1, .remaining = 2}));

  fs_->heal();
  EXPECT_TRUE(coordinator_->retry_failed_publications().empty());
  auto listed = coordinator_->list_verified_snapshots(key_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(listed->front().path, published);
}

// A disk that fills up in the middle of the page copy.
TEST_F(CoordinatorTest, AFullDiskDuringTheCopyLeavesNoHalfFile) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  auto previous = snapshot(kNow - kDayMs, "before");
  ASSERT_TRUE(previous);
  ASSERT_TRUE(
      live_.execute_batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                          "INSERT INTO notes (body) SELECT printf('%0500d', i) FROM n"));
  coordinator_.emplace(backups_, BackupSettings{.pages_per_step = 8}, fs_, sleeper_, clock_, kWeekMs);

  ombrix_memory::testing::FailingVfs disk;  // the snapshot's connection opens on it
  auto prepared = coordinator_->prepare_snapshot(key_, kNow, "full");
  ASSERT_TRUE(prepared);
  ombrix_base::sync_point::Scope scope;
  int steps = 0;
  scope.on("backup.copy:step", [&] {
    if (++steps == 3) disk.fail_writes_with(SQLITE_FULL);
  });
  auto copied = coordinator_->copy_prepared_to_closed(live_, std::move(*prepared));
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), BackupError::Copy);
  EXPECT_GE(steps, 3);
  disk.fail_writes_with(0);
  EXPECT_EQ(names(), std::set<std::string>{previous->record.path.filename()});
  EXPECT_TRUE(verify_snapshot_classified(*fs_, previous->record.path, key_).verified());
}

class BusySourceTest : public CoordinatorTest {
 protected:
  void SetUp() override {
    // In rollback mode a writer's exclusive lock keeps the copy from reading,
    // and without a busy timeout each step says so at once.
    ASSERT_TRUE(live_.execute_batch("PRAGMA journal_mode = DELETE; PRAGMA busy_timeout = 0"));
    auto writer = sqlite::Connection::open(dir_ / "memory.db", sqlite::kOpenReadWrite);
    ASSERT_TRUE(writer && apply_key(*writer, key_));
    writer_.emplace(std::move(*writer));
    ASSERT_TRUE(writer_->execute_batch("BEGIN EXCLUSIVE"));
  }
  std::optional<sqlite::Connection> writer_;
};

TEST_F(BusySourceTest, TwentyBusyPausesAreAbsorbed) {
  sleeper_->on_pause = [&](int pauses) {
    if (pauses == 20) {
      ASSERT_TRUE(writer_->execute_batch("COMMIT"));
    }
  };
  auto published = snapshot(kNow);
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ(sleeper_->pauses, 20);
  EXPECT_EQ(sleeper_->slept, std::chrono::milliseconds(500));
}

TEST_F(BusySourceTest, TheTwentyFirstIsTheDeadline) {
  auto failed = snapshot(kNow);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), BackupError::Deadline);
  EXPECT_EQ(sleeper_->pauses, 20);
  EXPECT_TRUE(names().empty());
}

TEST_F(CoordinatorTest, TheCopyStopsAtItsDeadline) {
  auto late = coordinator_->prepare_snapshot(key_, kNow, "late");
  ASSERT_TRUE(late);
  clock_->advance(std::chrono::seconds(120));
  EXPECT_EQ(coordinator_->copy_prepared_to_closed(live_, std::move(*late)).error(), BackupError::Deadline);
  EXPECT_TRUE(names().empty());

  if (!ombrix_base::sync_point::kCompiledIn) return;
  coordinator_.emplace(backups_, BackupSettings{.pages_per_step = 1}, fs_, sleeper_, clock_, kWeekMs);
  auto slow = coordinator_->prepare_snapshot(key_, kNow, "slow");
  ASSERT_TRUE(slow);
  ombrix_base::sync_point::Scope scope;
  scope.on("backup.copy:step", [&] { clock_->advance(std::chrono::seconds(60)); });
  EXPECT_EQ(coordinator_->copy_prepared_to_closed(live_, std::move(*slow)).error(), BackupError::Deadline);
  EXPECT_TRUE(names().empty());
}

TEST_F(CoordinatorTest, TheGenerationFollowsTheHighestPublished) {
  garbage("backup-5-oldG7.db");
  garbage("backup-9999999999999-newerG3.db");
  auto published = snapshot(kNow, "tok");
  ASSERT_TRUE(published);
  EXPECT_EQ(published->record.path.filename(), "backup-1800000000000-tokG8.db");
  EXPECT_EQ(published->generations, 3u);
  EXPECT_TRUE(published->rotation_pending);

  garbage("backup-6-maxG18446744073709551615.db");
  EXPECT_EQ(snapshot(kNow + 1, "over").error(), BackupError::Publish);
}

TEST_F(CoordinatorTest, ACopyPreparedBeforeAWipeIsNeverPublished) {
  auto kept = snapshot(kNow - 1, "kept");
  ASSERT_TRUE(kept);
  auto prepared = coordinator_->prepare_snapshot(key_, kNow, "stale");
  ASSERT_TRUE(prepared);
  auto pending = coordinator_->copy_prepared_to_closed(live_, std::move(*prepared));
  ASSERT_TRUE(pending);
  garbage("notes.txt");

  const WipeReport wiped = coordinator_->wipe_all();
  EXPECT_TRUE(wiped.complete());
  EXPECT_EQ(wiped.removed, 2u);  // the snapshot and the pending copy's temporary file
  EXPECT_EQ(coordinator_->publish(key_, std::move(*pending), true).error(), BackupError::Publish);
  EXPECT_EQ(names(), std::set<std::string>{"notes.txt"});
}

TEST_F(CoordinatorTest, WipeReportsWhatItLeft) {
  const fs::path missing_folder = dir_ / "gone";
  BackupCoordinator elsewhere(missing_folder, {}, fs_, sleeper_, clock_, kWeekMs);
  const WipeReport nothing = elsewhere.wipe_all();
  EXPECT_TRUE(nothing.complete());
  EXPECT_EQ(nothing.removed, 0u);

  garbage("backup-1-aG1.db");
  garbage("backup-2-bG2.db");
  fs_->fail(Op::RemoveFile, std::errc::permission_denied,
            [](const fs::path& p) { return p.filename() == "backup-2-bG2.db"; });
  fs_->fail(Op::SyncDirectory, std::errc::io_error);
  const WipeReport partial = coordinator_->wipe_all();
  EXPECT_FALSE(partial.complete());
  EXPECT_EQ(partial.removed, 1u);
  EXPECT_EQ(partial.failed, 1u);
  EXPECT_TRUE(partial.flush_failed);

  fs_->fail(Op::Entries, std::errc::permission_denied);
  EXPECT_TRUE(coordinator_->wipe_all().folder_unreadable);
  EXPECT_EQ(coordinator_->count_candidate_finals(), 2u);
}

TEST_F(CoordinatorTest, RotationKeepsTheNewSnapshotAndTheUnexpiredBaseline) {
  auto base = snapshot(kNow - kDayMs, "base");
  ASSERT_TRUE(base);
  for (const char* name :
       {"backup-1799900000000-aG2.db", "backup-1799800000000-bG3.db", "backup-1799700000000-cG4.db"}) {
    copy_as(base->record.path, name);
  }
  fs::remove(base->record.path);
  copy_as(backups_ / "backup-1799900000000-aG2.db", "backup-1799900000000-aG2.db-wal");
  const fs::path baseline = copy_as(backups_ / "backup-1799900000000-aG2.db", "backup-1799950000000-pM136G5.db");

  auto published = snapshot(kNow, "new", true);
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ(published->generations, 2u);
  EXPECT_FALSE(published->rotation_pending);
  EXPECT_EQ(names(), (std::set<std::string>{"backup-1800000000000-newG6.db", baseline.filename()}));

  // A week later the baseline has expired and goes with the next rotation.
  auto later = snapshot(kNow + kWeekMs, "later", true);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->generations, 1u);
  EXPECT_EQ(names(), std::set<std::string>{"backup-1800604800000-laterG7.db"});
}

TEST_F(CoordinatorTest, AVerifiedBaselineIsReused) {
  auto first = coordinator_->create_pre_migration_snapshot(live_, key_, kNow, "pre", 136);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->record.path.filename(), "backup-1800000000000-preM136G1.db");
  auto again = coordinator_->create_pre_migration_snapshot(live_, key_, kNow + 1, "again", 136);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->record, first->record);
  EXPECT_EQ(names(), std::set<std::string>{"backup-1800000000000-preM136G1.db"});

  // Publishing another copy for the same target keeps the baseline and drops the copy.
  auto prepared = coordinator_->prepare_snapshot(key_, kNow + 2, "dupM136");
  ASSERT_TRUE(prepared);
  auto pending = coordinator_->copy_prepared_to_closed(live_, std::move(*prepared));
  ASSERT_TRUE(pending);
  auto reused = coordinator_->publish(key_, std::move(*pending), true);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->record.path, first->record.path);
  EXPECT_EQ(names(), std::set<std::string>{"backup-1800000000000-preM136G1.db"});
}

TEST_F(CoordinatorTest, StartupSnapshotDependsOnTheLiveSchema) {
  EXPECT_EQ(coordinator_->create_startup_snapshot(live_, key_, kNow, "s", 136), std::nullopt);
  EXPECT_TRUE(names().empty());

  auto before_upgrade = coordinator_->create_startup_snapshot(live_, key_, kNow, "s", 135);
  ASSERT_TRUE(before_upgrade && *before_upgrade);
  EXPECT_EQ((*before_upgrade)->record.path.filename(), "backup-1800000000000-sM136G1.db");

  auto plain = coordinator_->create_startup_snapshot(live_, key_, kNow + 1, "p", std::nullopt);
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ((*plain)->record.path.filename(), "backup-1800000000001-pG2.db");
  // The baseline is younger than the window, so rotation kept it.
  EXPECT_EQ(names(), (std::set<std::string>{"backup-1800000000000-sM136G1.db", "backup-1800000000001-pG2.db"}));
}

TEST_F(CoordinatorTest, ABaselineThatFailsIsSetAsideAndKept) {
  auto older = snapshot(kNow - 2 * kDayMs, "older");
  ASSERT_TRUE(older);
  const fs::path bad = garbage("backup-1799000000000-badM136G2.db");
  garbage("backup-1799000000000-badM136G2.db-wal");

  ::testing::internal::CaptureStderr();
  auto fresh = coordinator_->create_pre_migration_snapshot(live_, key_, kNow, "fresh", 136);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(fresh) << fresh.error();
  const std::string line =
      "[backup] pre-upgrade copy failed verification; kept aside for recovery, taking a fresh copy\n";
  ASSERT_NE(logged.find(line), std::string::npos) << logged;
  EXPECT_EQ(logged.find(line), logged.rfind(line)) << "written once";
  EXPECT_EQ(fresh->record.path.filename(), "backup-1800000000000-freshM136G3.db");
  // No rotation after setting aside: everything stays for recovery, the
  // failed copy with its journal files under the new name.
  const std::set<std::string> now_there = names();
  for (const std::string& name :
       {older->record.path.filename().string(), std::string("backup-1800000000000-badM136RG2.db"),
        std::string("backup-1800000000000-badM136RG2.db-wal"), std::string("backup-1800000000000-freshM136G3.db")}) {
    EXPECT_TRUE(now_there.contains(name)) << name;
  }
  for (const std::string& name : now_there) EXPECT_EQ(name.find("1799000000000"), std::string::npos) << name;
  EXPECT_FALSE(fs::exists(bad));
  // A set-aside copy is never listed as verified.
  auto listed = coordinator_->list_verified_snapshots(key_);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);
}

TEST_F(CoordinatorTest, AnInconclusiveBaselineCheckChangesNothing) {
  const fs::path baseline = garbage("backup-1799000000000-baseM136G1.db");
  fs_->fail(Op::Metadata, std::errc::io_error, [&](const fs::path& p) { return p == baseline; });
  EXPECT_EQ(coordinator_->existing_pre_migration(key_, 136, kNow).error(), BackupError::Permission);
  EXPECT_EQ(names(), std::set<std::string>{baseline.filename()});
}

// The copy runs without the coordinator's locks: a sweep and a listing finish
// while a copy is stopped in the middle.
TEST_F(CoordinatorTest, ALongCopyBlocksNoSweep) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  auto previous = snapshot(kNow - kDayMs, "before");
  ASSERT_TRUE(previous);
  std::promise<void> copying;
  std::promise<void> swept;
  std::shared_future<void> go_on = swept.get_future().share();
  ombrix_base::sync_point::Scope scope;
  bool first = true;
  scope.on("backup.copy:step", [&] {
    if (!std::exchange(first, false)) return;
    copying.set_value();
    go_on.wait();
  });
  std::thread copier([&] { EXPECT_TRUE(snapshot(kNow, "during", true)); });
  copying.get_future().wait();
  auto report = coordinator_->prune_expired(key_, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->remaining, 1u);
  EXPECT_EQ(coordinator_->list_verified_snapshots(key_), std::vector<BackupRecord>{previous->record});
  swept.set_value();
  copier.join();
  EXPECT_EQ(names(), std::set<std::string>{"backup-1800000000000-duringG2.db"});
}

}  // namespace
}  // namespace ombrix_memory::backup
