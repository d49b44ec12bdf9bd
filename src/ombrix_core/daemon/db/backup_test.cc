#include "ombrix_core/daemon/db/backup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "ombrix_base/sync_point.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_memory/backup/test_backups.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/testing/encrypted_db.h"

namespace ombrix_core::daemon::db::backup {
namespace {

using ombrix_memory::backup::BackupSettings;
using ombrix_memory::backup::BackupCoordinator;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;

// Whether another thread holds the lock now; asked from a thread of its own,
// since the caller may be the holder.
bool held(std::mutex& lock) {
  bool taken = false;
  std::thread([&] {
    if (lock.try_lock()) {
      taken = true;
      lock.unlock();
    }
  }).join();
  return !taken;
}
bool held(LockedConnection& lock) {
  bool taken = false;
  std::thread([&] { taken = lock.try_lock().has_value(); }).join();
  return !taken;
}

// A handle on the live memory of the backup fixture (its notes table), beside
// the coordinator over the private backups folder.
class VerifiedBackupTest : public ombrix_memory::backup::testing::BackupTest {
 protected:
  VerifiedBackupTest() {
    // Small copy steps, so that a test can act between them.
    coordinator_.emplace(backups_, BackupSettings{.pages_per_step = 1}, fs_, sleeper_, clock_, kWeekMs);
    auto filled = live_.execute_batch(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO notes (body) SELECT printf('%0300d', i) FROM n");
    if (!filled) throw std::runtime_error(filled.error().to_string());
  }

  std::expected<ombrix_memory::backup::PublishedSnapshot, BackupFailureKind> back_up(
      std::string_view nonce = "n0nce", const ombrix_memory::DbKey& key = ombrix_memory::testing::test_key()) {
    return create_verified_backup(db_, key, *coordinator_, kNow, nonce);
  }

  void add_note(const Db& db) {
    ASSERT_TRUE(db.with_conn("test.note", [](Connection& c) { return c.execute("INSERT INTO notes (body) VALUES ('late')"); }));
  }

  Db db_ = Db::create(ombrix_memory::testing::open_encrypted(dir_ / "memory.db", key_), [] { return kNow; });
};

TEST_F(VerifiedBackupTest, CopiesOneStateWhileTheHandleGoesOnWriting) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  ombrix_base::sync_point::Scope scope;
  int steps = 0;
  bool writer_was_free = false;
  bool gate_was_held = false;
  scope.on("backup.copy:step", [&] {
    if (++steps != 2) return;
    // The handle's writer is not held for the copy, and a write lands meanwhile.
    writer_was_free = !held(*db_.state().writer);
    gate_was_held = held(db_.wipe_gate());
    add_note(db_);
  });

  const auto published = back_up();

  ASSERT_TRUE(published) << published.error();
  EXPECT_GT(steps, 2);
  EXPECT_TRUE(writer_was_free);
  EXPECT_TRUE(gate_was_held) << "a full wipe waits for the copy";
  EXPECT_EQ(published->record.path.filename(), "backup-1800000000000-n0nceG1.db");
  EXPECT_EQ(count_notes(published->record.path), 203) << "the state when the copy began, not the later write";
  EXPECT_EQ(count_notes(dir_ / "memory.db"), 204);
  EXPECT_EQ(names(), std::set<std::string>{"backup-1800000000000-n0nceG1.db"});
  EXPECT_EQ(db_.health().faults_total(), 0u) << "the caller records a backup's outcome";
}

TEST_F(VerifiedBackupTest, EachFailureIsReportedByItsKindAlone) {
  EXPECT_EQ(to_string(BackupFailureKind::SourceLock), "source_lock");
  EXPECT_EQ(to_string(BackupFailureKind::Publish), "publish");

  // Refused before any snapshot file is reserved.
  EXPECT_EQ(back_up("n0nce", ombrix_memory::testing::test_key('b')).error(), BackupFailureKind::Copy)
      << "a wrong key";
  for (std::string_view nonce : {"", "a-b", "a b", "ä"}) {
    EXPECT_EQ(back_up(nonce).error(), BackupFailureKind::Copy) << '"' << nonce << '"';
  }
  fs_->fail(Op::ReservePrivateFile, std::errc::permission_denied);
  EXPECT_EQ(back_up().error(), BackupFailureKind::Copy) << "a temporary file that cannot be made";
  fs_->heal();
  EXPECT_TRUE(names().empty());

  // A copy spoilt on its way to publication fails verification; it stays
  // under its temporary name for the retention sweep, and nothing is published.
  fs_->before(Op::SyncFile, [](const std::filesystem::path& path) {
    if (path.extension() != ".tmp") return;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(3 * 4096 + 100);
    file.write("spoilt", 6);
  });
  EXPECT_EQ(back_up("spoilt").error(), BackupFailureKind::Verification);
  fs_->heal();
  EXPECT_EQ(names(), std::set<std::string>{".backup-1800000000000-spoilt.tmp"});

  fs_->fail(Op::Rename, std::errc::io_error);
  EXPECT_EQ(back_up("unnamed").error(), BackupFailureKind::Publish);
  fs_->heal();

  if (ombrix_base::sync_point::kCompiledIn) {
    ombrix_base::sync_point::Scope scope;
    scope.on("backup.copy:step", [&] { clock_->advance(std::chrono::seconds(60)); });
    EXPECT_EQ(back_up("late").error(), BackupFailureKind::Deadline);
  }

  // An operation that threw while it held the writer poisoned its lock.
  EXPECT_THROW((void)db_.with_conn("test.throw",
                                   [](Connection&) -> std::expected<void, SqliteError> { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(back_up().error(), BackupFailureKind::SourceLock);
  EXPECT_EQ(db_.health().faults_total(), 0u) << "nothing is noted by the backup itself";
}

}  // namespace
}  // namespace ombrix_core::daemon::db::backup
