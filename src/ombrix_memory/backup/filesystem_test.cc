#include "ombrix_memory/backup/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;
using ombrix_memory::testing::TempDir;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

uint32_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class RealFilesystemTest : public ::testing::Test {
 protected:
  TempDir dir;
  RealFilesystem disk;
};

TEST_F(RealFilesystemTest, PrivateDirectoryIsMadeOrTightenedButNeverALink) {
  const fs::path nested = dir / "data/backups";
  ASSERT_TRUE(disk.ensure_private_directory(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(mode_of(nested) & 077, 0u);

  ASSERT_EQ(::chmod(nested.c_str(), 0755), 0);
  ASSERT_TRUE(disk.ensure_private_directory(nested));
  EXPECT_EQ(mode_of(nested), 0700u);

  fs::create_directory_symlink(nested, dir / "linked");
  const auto refused = disk.ensure_private_directory(dir / "linked");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::invalid_argument);
  EXPECT_EQ(refused.error().message(), "invalid backup directory");
}

TEST_F(RealFilesystemTest, ReservedFilesAreNewAndPrivate) {
  const fs::path file = dir / "reserved";
  {
    auto reserved = disk.reserve_private_file(file);
    ASSERT_TRUE(reserved);
    EXPECT_GE(reserved->fd(), 0);
  }
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(disk.reserve_private_file(file).error(), std::errc::file_exists);

  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_FALSE(disk.reserve_private_file(dir / "dangling"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(RealFilesystemTest, MetadataDoesNotFollowLinksAndNulBytesAreRefused) {
  touch(dir / "file");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_hard_link(dir / "file", dir / "second");
  const auto file = disk.metadata(dir / "file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->type, FileType::Regular);
  EXPECT_EQ(file->hard_links, 2u);
  EXPECT_EQ(file->size, 1u);
  EXPECT_EQ(disk.metadata(dir / "link")->type, FileType::Symlink);
  EXPECT_EQ(disk.metadata(dir.path())->type, FileType::Directory);
  EXPECT_TRUE(is_not_found(disk.metadata(dir / "missing").error()));

  const fs::path with_nul = (dir / "file").native() + std::string(1, '\0') + "x";
  EXPECT_EQ(disk.metadata(with_nul).error(), std::errc::invalid_argument);
  EXPECT_EQ(disk.remove_file(with_nul).error(), std::errc::invalid_argument);
  EXPECT_TRUE(fs::exists(dir / "file"));
}

TEST_F(RealFilesystemTest, FlushesRenamesListsAndRemoves) {
  touch(dir / "a");
  ASSERT_TRUE(disk.sync_file(dir / "a"));
  ASSERT_TRUE(disk.rename(dir / "a", dir / "b"));
  ASSERT_TRUE(disk.sync_directory(dir.path()));
  EXPECT_EQ(disk.entries(dir.path()), (std::vector<fs::path>{dir / "b"}));
  EXPECT_TRUE(is_not_found(disk.entries(dir / "missing").error()));
  ASSERT_TRUE(disk.remove_file(dir / "b"));
  EXPECT_TRUE(is_not_found(disk.remove_file(dir / "b").error()));
  EXPECT_TRUE(remove_if_present(disk, dir / "b"));
  EXPECT_TRUE(is_not_found(disk.sync_file(dir / "b").error()));
}

TEST_F(RealFilesystemTest, SideFilesOfOneSnapshotGoTogether) {
  const char* ours[] = {"backup-5-abcG2.db-wal", "backup-5-abcG2.db-shm", "backup-5-abcG2.db-journal",
                        ".backup-5-abc.tmp-wal", ".backup-5-abc.tmp-journal"};
  const char* theirs[] = {"backup-5-abcG2.db", ".backup-5-abc.tmp", "backup-6-abcG3.db-wal", "notes.txt",
                          "backup-5-abcG2.db-other"};
  for (const char* name : ours) touch(dir / name);
  for (const char* name : theirs) touch(dir / name);

  remove_side_files(disk, dir / "backup-5-abcG2.db");
  for (const char* name : ours) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const char* name : theirs) EXPECT_TRUE(fs::exists(dir / name)) << name;

  remove_side_files(disk, dir / "notes.txt");
  remove_side_files(disk, "backup-6-abcG3.db");  // no folder: left alone
  EXPECT_TRUE(fs::exists(dir / "backup-6-abcG3.db-wal"));
}

TEST_F(RealFilesystemTest, PublishedTimesAreTheFinalEntriesNewestFirst) {
  EXPECT_EQ(published_snapshot_times(dir / "missing"), std::vector<int64_t>{});
  for (const char* name : {"backup-5-aG1.db", "backup-9-aM136RG2.db", "backup-7-b.db", "backup-8-a.db-wal",
                           ".backup-10-a.tmp", "notes.txt", "backup-x-a.db"}) {
    touch(dir / name);
  }
  EXPECT_EQ(published_snapshot_times(dir.path()), (std::vector<int64_t>{9, 7, 5}));
  touch(dir / "not-a-folder");
  EXPECT_FALSE(published_snapshot_times(dir / "not-a-folder"));
}

}  // namespace
}  // namespace ombrix_memory::backup
