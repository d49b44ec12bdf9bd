#include "ombrix_core/backup_retention.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::backup_retention {
namespace {

namespace fs = std::filesystem;
using ombrix_memory::testing::TempDir;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(BackupRetentionTest, ReadsOnlyAnInRangeWholeNumberStoredOnce) {
  struct Case {
    const char* bytes;
    uint32_t days;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"retention_days":30})", 30},
           {" \n{\"retention_days\": 1}\t", 1},
           {R"({"retention_days":14,"other":[1,{"retention_days":2}]})", 14},
           {R"({"retention_days":31})", 7},
           {R"({"retention_days":0})", 7},
           {R"({"retention_days":-1})", 7},
           {R"({"retention_days":3.0})", 7},
           {R"({"retention_days":1e1})", 7},
           {R"({"retention_days":"3"})", 7},
           {R"({"retention_days":4294967299})", 7},
           {R"({"retention_days":3,"retention_days":4})", 7},
           {R"({"retention_days":3}x)", 7},
           {R"({"retention_days":3}{})", 7},
           {R"([{"retention_days":3}])", 7},
           {R"({})", 7},
           {"", 7},
       }) {
    EXPECT_EQ(parse_settings_bytes(c.bytes), c.days) << c.bytes;
  }
}

TEST(BackupRetentionTest, SavesTheCompactObjectPrivatelyAndLoadsIt) {
  TempDir dir;
  const fs::path path = resolve_path(dir / "nested" / "backups");
  EXPECT_EQ(path, dir / "nested" / "backup.json");
  EXPECT_EQ(load(path), kDefaultDays);

  ASSERT_TRUE(save(path, 14));
  EXPECT_EQ(read(path), R"({"retention_days":14})");
  EXPECT_EQ(read(path).size(), 21u);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(load(path), 14u);

  // An out-of-range value is the caller's to refuse; once stored it reads as the default.
  ASSERT_TRUE(save(path, 31));
  EXPECT_EQ(load(path), kDefaultDays);
}

TEST(BackupRetentionTest, ASaveThatCannotLandKeepsThePreviousFile) {
  TempDir dir;
  EXPECT_EQ(save("backup.json", 3).error(), "backup settings path has no directory");

  const fs::path blocked = dir / "file";
  std::ofstream(blocked) << "x";
  EXPECT_EQ(save(blocked / "backup.json", 3).error(), "backup settings save failed");

  const fs::path path = dir / "backup.json";
  ASSERT_TRUE(save(path, 5));
  fs::path temporary = path;
  temporary.replace_extension("json.tmp-" + std::to_string(getpid()));
  fs::create_directory(temporary);
  fs::create_directory(temporary / "keep");  // a non-empty folder cannot be unlinked either
  EXPECT_EQ(save(path, 9).error(), "backup settings save failed");
  EXPECT_EQ(load(path), 5u);
}

TEST(BackupRetentionTest, ResolvesBesideTheBackupsFolder) {
  EXPECT_EQ(resolve_path("/data/backups"), fs::path("/data/backup.json"));
  EXPECT_EQ(resolve_path("backups"), fs::path("backup.json"));
  EXPECT_EQ(resolve_path(""), fs::path("backup.json"));
  EXPECT_EQ(resolve_path("/"), fs::path("backup.json"));
}

TEST(BackupRetentionTest, RangeErrorNamesTheBounds) {
  EXPECT_FALSE(range_error(1));
  EXPECT_FALSE(range_error(30));
  EXPECT_EQ(range_error(0), "expected backup retention days between 1 and 30");
  EXPECT_EQ(range_error(31), "expected backup retention days between 1 and 30");
}

TEST(BackupRetentionTest, StatusCountsTheSnapshotsWhenListed) {
  const nlohmann::json unlisted = status_json(7, std::nullopt);
  EXPECT_TRUE(unlisted["snapshots"].is_null());
  EXPECT_EQ(unlisted["retention_days"], 7);
  EXPECT_EQ(unlisted["min_days"], 1);
  EXPECT_EQ(unlisted["max_days"], 30);
  EXPECT_EQ(unlisted["default_days"], 7);
  EXPECT_TRUE(unlisted["rule"].get<std::string>().ends_with("Delete everything removes every snapshot."));

  const std::vector<int64_t> none;
  EXPECT_EQ(status_json(3, none)["snapshots"].dump(), R"({"count":0,"newest_ms":null,"oldest_ms":null})");
  const std::array<int64_t, 3> times{20, 5, 11};
  EXPECT_EQ(status_json(3, times)["snapshots"].dump(), R"({"count":3,"newest_ms":20,"oldest_ms":5})");
  EXPECT_TRUE(status_json(3, times).dump().starts_with(
      R"({"default_days":7,"max_days":30,"min_days":1,"retention_days":3,"rule":"Normally)"));
}

}  // namespace
}  // namespace ombrix_core::backup_retention
