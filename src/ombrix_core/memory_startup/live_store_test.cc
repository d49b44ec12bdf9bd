#include "ombrix_core/memory_startup/live_store.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "ombrix_core/memory_startup/data_dir.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_core::memory_startup {
namespace {

namespace fs = std::filesystem;
using ombrix_memory::testing::TempDir;

void file(const fs::path& path) { std::ofstream(path) << "x"; }

void socket_at(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
}

TEST(ClassifyLiveStoreTest, OnlyARegularLiveFileOrNothingAtAllIsUsable) {
  using Outcome = std::expected<LiveStore, DatabaseStartupFailure>;
  const Outcome existing = LiveStore::Existing;
  const Outcome absent = LiveStore::Absent;
  const Outcome inconsistent = std::unexpected(DatabaseStartupFailure::RecoveryRequired);
  struct Case {
    const char* name;
    std::function<void(const fs::path& live)> arrange;
    Outcome outcome;
  };
  const std::vector<Case> cases{
      {"no files", [](const fs::path&) {}, absent},
      {"the store alone", [](const fs::path& live) { file(live); }, existing},
      {"the store with both side files",
       [](const fs::path& live) {
         file(live);
         file(live.native() + "-wal");
         file(live.native() + "-shm");
       },
       existing},
      {"the write-ahead log alone", [](const fs::path& live) { file(live.native() + "-wal"); }, inconsistent},
      {"the shared-memory index alone", [](const fs::path& live) { file(live.native() + "-shm"); }, inconsistent},
      {"the store a symbolic link to a file",
       [](const fs::path& live) {
         file(live.parent_path() / "elsewhere.db");
         fs::create_symlink(live.parent_path() / "elsewhere.db", live);
       },
       inconsistent},
      {"the store a dangling link", [](const fs::path& live) { fs::create_symlink("/nonexistent", live); },
       inconsistent},
      {"the store a folder", [](const fs::path& live) { fs::create_directory(live); }, inconsistent},
      {"the store a socket", [](const fs::path& live) { socket_at(live); }, inconsistent},
      {"a side file a folder beside the store",
       [](const fs::path& live) {
         file(live);
         fs::create_directory(live.native() + "-wal");
       },
       inconsistent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path live = dir / "memory.db";
    c.arrange(live);
    EXPECT_EQ(classify_live_store(live), c.outcome);
  }
}

TEST(ClassifyLiveStoreTest, AFolderThatCannotBeSearchedIsInconsistent) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::none);
  EXPECT_EQ(classify_live_store(dir / "locked" / "memory.db"),
            std::unexpected(DatabaseStartupFailure::RecoveryRequired));
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(MemoryDataDirTest, TheSuffixKeepsOnlyLettersNumbersDashesAndUnderscores) {
  struct Case {
    const char* value;  // null: unset
    const char* folder;
  };
  for (const Case& c : std::vector<Case>{{nullptr, "/app"},
                                         {"", "/app"},
                                         {" Test/1 ", "/app/dev-Test1"},
                                         {" a/b ", "/app/dev-ab"},
                                         {"///", "/app"},
                                         {"../..", "/app"},
                                         {"é_ü-٣", "/app/dev-é_ü-٣"},
                                         {"ok\xff", "/app"}}) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr) {
      unsetenv("OMBRIX_DATA_SUFFIX");
    } else {
      setenv("OMBRIX_DATA_SUFFIX", c.value, 1);
    }
    EXPECT_EQ(memory_data_dir("/app"), fs::path(c.folder));
  }
  unsetenv("OMBRIX_DATA_SUFFIX");
}

}  // namespace
}  // namespace ombrix_core::memory_startup
