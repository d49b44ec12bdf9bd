#include "ombrix_memory/backup/verify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ombrix_memory/backup/test_backups.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;
using testing::BackupTest;
using Failed = SnapshotVerdict::Failed;
using Verified = SnapshotVerdict::Verified;

class VerifyTest : public BackupTest {
 protected:
  void SetUp() override {
    auto published = snapshot(kNow);
    ASSERT_TRUE(published) << published.error();
    good_ = published->record.path;
  }
  SnapshotVerdict verify(const fs::path& path) { return verify_snapshot_classified(*fs_, path, key_); }

  fs::path good_;
};

TEST_F(VerifyTest, APrivateIntactCopyUnderTheKeyVerifies) {
  EXPECT_EQ(verify(good_), SnapshotVerdict{Verified{std::nullopt}});
  // Nothing stays open or behind: the check opened its own connection read-only.
  EXPECT_EQ(names(), std::set<std::string>{good_.filename()});
}

TEST_F(VerifyTest, FileChecksComeFirst) {
  const fs::path loose = copy_as(good_, "backup-1-loose.db");
  fs::permissions(loose, fs::perms::group_read, fs::perm_options::add);
  const fs::path linked = copy_as(good_, "backup-1-linked.db");
  fs::create_hard_link(linked, dir_ / "elsewhere.db");

  EXPECT_EQ(verify(loose), (SnapshotVerdict{Failed{.inconclusive = false, .code = BackupError::Permission}}));
  EXPECT_EQ(verify(linked), (SnapshotVerdict{Failed{.inconclusive = false, .code = BackupError::Permission}}));
  EXPECT_EQ(verify(backups_ / "backup-1-missing.db"),
            (SnapshotVerdict{Failed{.inconclusive = true, .code = BackupError::Permission}}));
  fs::create_symlink(good_, backups_ / "backup-1-link.db");
  EXPECT_EQ(verify(backups_ / "backup-1-link.db"),
            (SnapshotVerdict{Failed{.inconclusive = false, .code = BackupError::Permission}}));
}

TEST_F(VerifyTest, BadCopiesFailConclusively) {
  const SnapshotVerdict bad{Failed{.inconclusive = false, .code = BackupError::Verification}};
  EXPECT_EQ(verify_snapshot_classified(*fs_, good_, ombrix_memory::testing::test_key('b')), bad) << "another key";

  const fs::path short_file = copy_as(good_, "backup-1-short.db");
  fs::resize_file(short_file, 511);
  EXPECT_EQ(verify(short_file), bad) << "511 bytes";

  // A flipped byte inside a page fails that page's authentication.
  const fs::path flipped = copy_as(good_, "backup-1-flipped.db");
  {
    std::fstream file(flipped, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 + 100);
    file.put('\x5a');
  }
  EXPECT_EQ(verify(flipped), bad) << "flipped byte";

  // Rows that break a foreign key, in an otherwise intact copy.
  ASSERT_TRUE(
      live_.execute_batch("PRAGMA foreign_keys = OFF;"
                          "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                          "CREATE TABLE child (parent_id INTEGER REFERENCES parent (id));"
                          "INSERT INTO child VALUES (42);"));
  auto orphaned = snapshot(kNow + 1, "orphan");
  ASSERT_FALSE(orphaned);
  EXPECT_EQ(orphaned.error(), BackupError::Verification);
}

TEST_F(VerifyTest, AFailureToLookAgainIsInconclusive) {
  // The second look at the file, for its size, fails.
  int looks = 0;
  fs_->fail(Op::Metadata, std::errc::io_error, [&](const fs::path&) { return ++looks == 2; });
  EXPECT_EQ(verify(good_), (SnapshotVerdict{Failed{.inconclusive = true, .code = BackupError::Verification}}));
}

// Pages past the end the database claims are only read by the whole-file
// cipher check, so a copy with a bad trailing page shows whether it ran.
TEST_F(VerifyTest, TheWholeFileCheckRunsUpToFourGiB) {
  const fs::path trailing = copy_as(good_, "backup-1-trailing.db");
  {
    std::ofstream file(trailing, std::ios::app | std::ios::binary);
    file << std::string(4096, '\x33');
  }
  constexpr uint64_t kFourGiB = uint64_t{4} << 30;
  uint64_t claimed = kFourGiB;
  fs_->adjust_metadata([&](const fs::path& path, FileMetadata& metadata) {
    if (path == trailing) metadata.size = claimed;
  });
  EXPECT_EQ(verify(trailing), (SnapshotVerdict{Failed{.inconclusive = false, .code = BackupError::Verification}}));

  claimed = kFourGiB + 1;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(verify(trailing).verified());
  EXPECT_TRUE(verify(trailing).verified());
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // Once per process: another test may have written it already.
  EXPECT_LE(std::count(logged.begin(), logged.end(), '\n'), 1);
  if (!logged.empty()) {
    EXPECT_EQ(logged, "[backup] whole-file cipher check unavailable above 4 GiB; checking active pages only\n");
  }
}

TEST(VerifySchemaTest, TheSchemaVersionInsideIsReported) {
  ombrix_memory::testing::MigratedMemory memory;
  RealFilesystem disk;
  const fs::path copy = memory.path().parent_path() / "copy.db";
  ASSERT_TRUE(memory.db().execute_batch("VACUUM INTO '" + copy.native() + "'"));
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(verify_snapshot_classified(disk, copy, ombrix_memory::testing::test_key()), SnapshotVerdict{Verified{136}});
}

TEST(RequireAllOkTest, EveryRowMustSayOk) {
  ombrix_memory::testing::TempDir dir;
  auto db = *sqlite::Connection::open(dir / "t.db", sqlite::kOpenReadWrite | sqlite::kOpenCreate);
  struct Case {
    const char* sql;
    bool rows_required;
    CheckOutcome expected;
  };
  const Case cases[] = {
      {"SELECT 'ok'", true, CheckOutcome::AllOk},
      {"SELECT 'ok' UNION ALL SELECT 'ok'", true, CheckOutcome::AllOk},
      {"SELECT 'ok' WHERE 0", false, CheckOutcome::AllOk},
      {"SELECT 'ok' WHERE 0", true, CheckOutcome::Failed},
      {"SELECT 'ok' UNION ALL SELECT 'page 3 is never used'", true, CheckOutcome::Failed},
      {"SELECT 'OK'", true, CheckOutcome::Failed},
      {"SELECT 'ok' WHERE ?1", false, CheckOutcome::Failed},
      {"SELEC 'ok'", false, CheckOutcome::Failed},
  };
  for (const Case& c : cases) EXPECT_EQ(require_all_ok(db, c.sql, c.rows_required), c.expected) << c.sql;

  // A check that is stopped says nothing about the database.
  db.set_progress_handler(1, [] { return true; });
  EXPECT_EQ(require_all_ok(db, "PRAGMA quick_check", true), CheckOutcome::Inconclusive);
}

}  // namespace
}  // namespace ombrix_memory::backup
