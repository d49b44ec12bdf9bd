#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/backup/test_backups.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;
using testing::BackupTest;

const std::string kOld = std::to_string(BackupTest::kNow - 8 * BackupTest::kDayMs);  // older than the week kept
const std::string kYoung = std::to_string(BackupTest::kNow - BackupTest::kDayMs);
const std::string kYounger = std::to_string(BackupTest::kNow - BackupTest::kDayMs + 1);

enum class Content { Snapshot, Garbage, Empty };

class RetentionTest : public BackupTest {
 protected:
  void SetUp() override {
    auto made = snapshot(kNow - 30 * kDayMs, "template");
    ASSERT_TRUE(made) << made.error();
    template_ = dir_ / "template.db";
    fs::rename(made->record.path, template_);
  }

  void place(const std::string& name, Content content) {
    switch (content) {
      case Content::Snapshot:
        copy_as(template_, name);
        break;
      case Content::Garbage:
        garbage(name);
        break;
      case Content::Empty:
        std::ofstream(backups_ / name).flush();
        break;
    }
  }

  fs::path template_;
};

TEST_F(RetentionTest, SweepsWhatExpiredAndWhatIsSurplusButNeverTheKeptCopies) {
  struct Case {
    std::string title;
    std::vector<std::pair<std::string, Content>> files;
    std::string inconclusive;  // a file whose check cannot finish
    int64_t now;
    PruneReport expected;
    std::set<std::string> left;
  };
  const std::string old_a = "backup-" + kOld + "-aG1.db";
  const std::string young_a = "backup-" + kYoung + "-aG1.db";
  const std::string young_b = "backup-" + kYounger + "-bG2.db";
  const std::string old_g = "backup-" + kOld + "-gG1.db";
  const std::string baseline = "backup-" + kYoung + "-pM136G1.db";
  const std::string set_aside = "backup-" + kYoung + "-sM136RG1.db";
  const Case cases[] = {
      {"one expired snapshot is the newest and stays, with its journal",
       {{old_a, Content::Snapshot}, {old_a + "-wal", Content::Empty}},
       "",
       kNow,
       {.removed = 0, .failed = 0, .unverified_kept = 0, .remaining = 1},
       {old_a, old_a + "-wal"}},
      {"an older young snapshot is surplus once a newer verifies, with its side files",
       {{young_a, Content::Snapshot},
        {young_a + "-wal", Content::Empty},
        {".backup-" + kYoung + "-a.tmp-journal", Content::Empty},
        {young_b, Content::Snapshot}},
       "",
       kNow,
       {.removed = 3, .failed = 0, .unverified_kept = 0, .remaining = 1},
       {young_b}},
      {"a newer copy that cannot be checked stays beside the older that verifies",
       {{young_a, Content::Snapshot}, {young_b, Content::Snapshot}},
       young_b,
       kNow,
       {.removed = 0, .failed = 0, .unverified_kept = 1, .remaining = 2},
       {young_a, young_b}},
      {"with nothing verifiable the newest stays and only expired copies go",
       {{old_g, Content::Garbage}, {young_a, Content::Garbage}, {"backup-" + kYounger + "-bG3.db", Content::Garbage}},
       "",
       kNow,
       {.removed = 1, .failed = 0, .unverified_kept = 1, .remaining = 2},
       {young_a, "backup-" + kYounger + "-bG3.db"}},
      {"an unexpired pre-upgrade baseline and set-aside copy stay beside the newest",
       {{baseline, Content::Snapshot},
        {set_aside, Content::Garbage},
        {young_b, Content::Snapshot},
        {old_a, Content::Snapshot}},
       "",
       kNow,
       {.removed = 1, .failed = 0, .unverified_kept = 0, .remaining = 3},
       {baseline, set_aside, young_b}},
      {"a week later they have expired, and the newest that verifies stays",
       {{baseline, Content::Snapshot}, {set_aside, Content::Garbage}, {young_b, Content::Snapshot}},
       "",
       kNow + kWeekMs,
       {.removed = 2, .failed = 0, .unverified_kept = 0, .remaining = 1},
       {young_b}},
      {"an abandoned temporary file goes once it expired",
       {{young_b, Content::Snapshot},
        {".backup-" + kYoung + "-x.tmp", Content::Garbage},
        {".backup-" + kOld + "-y.tmp", Content::Garbage},
        {".backup-" + kOld + "-y.tmp-journal", Content::Empty}},
       "",
       kNow,
       {.removed = 2, .failed = 0, .unverified_kept = 0, .remaining = 1},
       {young_b, ".backup-" + kYoung + "-x.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    for (const auto& entry : fs::directory_iterator(backups_)) fs::remove(entry.path());
    place("notes.txt", Content::Garbage);
    place("backup-" + kOld + "-ab_c.db", Content::Garbage);
    for (const auto& [name, content] : c.files) place(name, content);
    fs_->heal();
    if (!c.inconclusive.empty()) {
      fs_->fail(Op::Metadata, std::errc::io_error, [&](const fs::path& p) { return p.filename() == c.inconclusive; });
    }

    auto report = coordinator_->prune_expired(key_, c.now);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(*report, c.expected);
    std::set<std::string> left = c.left;
    left.insert({"notes.txt", "backup-" + kOld + "-ab_c.db"});
    EXPECT_EQ(names(), left);
  }
}

TEST_F(RetentionTest, NothingToDoOpensNoSnapshot) {
  place("backup-" + kYoung + "-aG1.db", Content::Garbage);
  place(".backup-" + kYoung + "-b.tmp", Content::Garbage);
  const int looks = fs_->calls(Op::Metadata);
  auto report = coordinator_->prune_expired(key_, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (PruneReport{.removed = 0, .failed = 0, .unverified_kept = 0, .remaining = 1}));
  EXPECT_EQ(fs_->calls(Op::Metadata), looks);
}

TEST_F(RetentionTest, FailuresAreCountedAndTheFolderMustBeReadable) {
  BackupCoordinator missing(dir_ / "gone", {}, fs_, sleeper_, clock_, kWeekMs);
  EXPECT_EQ(missing.prune_expired(key_, kNow), PruneReport{});

  place("backup-" + kYounger + "-bG2.db", Content::Snapshot);
  place("backup-" + kOld + "-aG1.db", Content::Snapshot);
  place("backup-" + kOld + "-aG1.db-wal", Content::Empty);
  fs_->fail(Op::RemoveFile, std::errc::permission_denied, [](const fs::path& p) { return p.extension() == ".db"; });
  fs_->fail(Op::SyncDirectory, std::errc::io_error);
  auto report = coordinator_->prune_expired(key_, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (PruneReport{.removed = 1, .failed = 2, .unverified_kept = 0, .remaining = 2}));

  fs_->fail(Op::Entries, std::errc::permission_denied);
  EXPECT_EQ(coordinator_->prune_expired(key_, kNow).error(), BackupError::Directory);
}

}  // namespace
}  // namespace ombrix_memory::backup
