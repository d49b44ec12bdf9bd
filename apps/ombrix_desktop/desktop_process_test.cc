// The desktop program as a child process: temporary XDG folders, no session bus.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ombrix_integrations/keychain_store.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/temp_dir.h"
#include "ombrix_platform/keychain/file_keychain.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace keychain_store = ombrix_integrations::keychain_store;

// Polls often, but gives a loaded machine plenty of time before failing.
constexpr auto kPatience = 60s;

class Desktop {
 public:
  Desktop(const std::filesystem::path& home, const std::string& log_name, std::vector<std::string> args = {})
      : log_(home / log_name) {
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(), "PATH=/usr/bin:/bin"};
    std::vector<std::string> argv_text = {OMBRIX_DESKTOP_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Desktop() {
    if (!exit_status_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::string log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool wait_for_log(const std::string& line) const {
    for (auto waited = 0ms; waited < kPatience; waited += 20ms) {
      if (log().find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The exit status, or -1 for a death by signal or a child still running at the end of patience.
  int wait_exit() {
    for (auto waited = 0ms; waited < kPatience; waited += 20ms) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *exit_status_;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  void signal(int number) const { ::kill(pid_, number); }
  bool started() const { return pid_ > 0; }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
};

constexpr const char* kBanner = "[shell] OmbrixAI starting";

TEST(DesktopProcess, TheScreenPermissionProbeAnswersAloneWithoutStartingAnything) {
  ombrix_memory::testing::TempDir home;
  Desktop probe(home.path(), "probe.log", {"--ombrix-screen-permission-probe"});
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.wait_exit(), 1) << "there is no screen recording to grant here";
  EXPECT_EQ(probe.log(), "");
  EXPECT_FALSE(std::filesystem::exists(home / "data")) << "the probe touches no file";
}

TEST(DesktopProcess, TerminationIsAnExitRequestThatEndsWithStatusZero) {
  ombrix_memory::testing::TempDir home;
  Desktop desktop(home.path(), "desktop.log");
  ASSERT_TRUE(desktop.wait_for_log(kBanner)) << desktop.log();
  ASSERT_TRUE(desktop.wait_for_log("[startup] memory_ready")) << desktop.log();
  desktop.signal(SIGTERM);
  EXPECT_EQ(desktop.wait_exit(), 0) << desktop.log();
  const std::filesystem::perms folder = std::filesystem::status(home / "data/com.tavrel.ombrixai").permissions();
  EXPECT_EQ(folder & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(DesktopProcess, ASecondStartHandsItsLaunchToTheFirstAndExitsZero) {
  ombrix_memory::testing::TempDir home;
  Desktop first(home.path(), "first.log");
  ASSERT_TRUE(first.wait_for_log(kBanner)) << first.log();

  Desktop second(home.path(), "second.log");
  EXPECT_EQ(second.wait_exit(), 0) << second.log();
  EXPECT_THAT(second.log(), Not(HasSubstr(kBanner))) << "the second start sets nothing up";
  EXPECT_TRUE(first.wait_for_log("[shell] second launch received")) << first.log();

  first.signal(SIGINT);
  EXPECT_EQ(first.wait_exit(), 0) << first.log();
  Desktop after(home.path(), "after.log");
  EXPECT_TRUE(after.wait_for_log(kBanner)) << "the lock went with the first instance";
  after.signal(SIGTERM);
  EXPECT_EQ(after.wait_exit(), 0);
}

// The user's memory as the desktop keeps it under a temporary home: the store
// in the application-data folder, its key in the file keychain beside it.
class Memory {
 public:
  explicit Memory(const fs::path& home)
      : folder_(home / "data/com.tavrel.ombrixai"), keychain_(home / "data/com.tavrel.ombrixai-keychain") {}

  fs::path live() const { return folder_ / "memory.db"; }
  fs::path backups() const { return folder_ / "backups"; }

  // A store an earlier run left at `version`, with rows of the user's own,
  // and its key unless the keychain lost it.
  void write(int32_t version, bool with_key = true) {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
    if (with_key) write_key();
    auto connection = ombrix_memory::testing::open_encrypted(live());
    ombrix_memory::testing::migrate_to(connection, version);
    ombrix_memory::testing::run_batch(connection, "CREATE TABLE kept (x TEXT); INSERT INTO kept VALUES ('mine');");
  }

  void write_key() {
    ASSERT_EQ(keychain_.add(keychain_store::kService, keychain_store::kMemoryDbKey,
                            ombrix_platform::keychain::Secret(std::string(64, 'a'))),
              ombrix_platform::keychain::kSuccess);
  }

  std::optional<ombrix_memory::DbKey> key() {
    auto hex = keychain_.read(keychain_store::kService, keychain_store::kMemoryDbKey,
                              ombrix_platform::keychain::Prompt::kForbidden);
    if (!hex) return std::nullopt;
    return ombrix_memory::DbKey::from_hex(hex->view());
  }

  // The checks of a store the desktop closed: sound, current, and no change left in its log.
  void expect_closed_and_sound(bool with_user_rows) {
    auto found = key();
    ASSERT_TRUE(found) << "the key is in the file keychain";
    EXPECT_FALSE(fs::exists(folder_ / "memory.db-wal")) << "the last connection closed with the process";
    auto connection = ombrix_memory::testing::open_encrypted(live(), *found);
    EXPECT_EQ(ombrix_memory::testing::scalar_text(connection, "PRAGMA integrity_check"), "ok");
    auto version = ombrix_memory::schema_version(connection);
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, std::optional<uint32_t>(136));
    if (with_user_rows) {
      EXPECT_EQ(ombrix_memory::testing::scalar_text(connection, "SELECT x FROM kept"), "mine");
    }
  }

  // Every snapshot published in backups/ opens with the key and is sound.
  void expect_whole_snapshots() {
    if (!fs::exists(backups())) return;
    auto found = key();
    ASSERT_TRUE(found);
    for (const auto& entry : fs::directory_iterator(backups())) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("backup-") || !name.ends_with(".db")) continue;
      auto snapshot = ombrix_memory::testing::open_encrypted(entry.path(), *found);
      EXPECT_EQ(ombrix_memory::testing::scalar_text(snapshot, "PRAGMA integrity_check"), "ok") << name;
      EXPECT_EQ(ombrix_memory::testing::scalar_text(snapshot, "SELECT x FROM kept"), "mine") << name;
    }
  }

 private:
  fs::path folder_;
  ombrix_platform::keychain::FileKeychain keychain_;
};

// The version of the store found at start; none for a first start.
class DesktopProcessMemory : public ::testing::TestWithParam<std::optional<int32_t>> {};

TEST_P(DesktopProcessMemory, ReachesMemoryReadyAndClosesTheStoreOnTermination) {
  ombrix_memory::testing::TempDir home;
  Memory memory(home.path());
  if (GetParam()) {
    ASSERT_NO_FATAL_FAILURE(memory.write(*GetParam()));
  }

  Desktop desktop(home.path(), "desktop.log");
  ASSERT_TRUE(desktop.wait_for_log("[startup] memory_ready")) << desktop.log();
  desktop.signal(SIGTERM);
  ASSERT_EQ(desktop.wait_exit(), 0) << desktop.log();
  EXPECT_THAT(desktop.log(), Not(HasSubstr("memory DB unavailable")));
  memory.expect_closed_and_sound(GetParam().has_value());
  memory.expect_whole_snapshots();
}

INSTANTIATE_TEST_SUITE_P(Stores, DesktopProcessMemory, ::testing::Values(std::nullopt, 136, 135),
                         [](const auto& info) {
                           return info.param ? "Version" + std::to_string(*info.param) : std::string("New");
                         });

TEST(DesktopProcess, AStoreWhoseKeyIsGoneIsLeftAloneAndTheDesktopRunsWithoutItsMemory) {
  ombrix_memory::testing::TempDir home;
  Memory memory(home.path());
  ASSERT_NO_FATAL_FAILURE(memory.write(136, /*with_key=*/false));

  Desktop desktop(home.path(), "desktop.log");
  ASSERT_TRUE(desktop.wait_for_log("[quiln] memory DB unavailable — capture source not started: recovery_required"))
      << desktop.log();
  desktop.signal(SIGTERM);
  ASSERT_EQ(desktop.wait_exit(), 0) << desktop.log();
  EXPECT_THAT(desktop.log(), Not(HasSubstr("[startup] memory_ready")));
  EXPECT_FALSE(memory.key()) << "an existing store is never given a new key";
  ASSERT_NO_FATAL_FAILURE(memory.write_key());
  memory.expect_closed_and_sound(true);
}

TEST(DesktopProcess, KilledDuringTheMemoryStartUpTheNextStartFindsEveryRowAndNoHalfSnapshot) {
  // An older store makes the start-up copy and migrate it: the longest start-up there is.
  ombrix_memory::testing::TempDir home;
  Memory memory(home.path());
  ASSERT_NO_FATAL_FAILURE(memory.write(135));

  for (const auto delay : {0ms, 30ms, 80ms, 150ms, 300ms, 600ms}) {
    Desktop killed(home.path(), "killed.log");
    std::this_thread::sleep_for(delay);
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait_exit(), -1);
  }
  Desktop killed_at_open(home.path(), "killed_at_open.log");
  ASSERT_TRUE(killed_at_open.wait_for_log("[quiln] memory DB: ")) << killed_at_open.log();
  killed_at_open.signal(SIGKILL);
  EXPECT_EQ(killed_at_open.wait_exit(), -1);

  Desktop next(home.path(), "next.log");
  ASSERT_TRUE(next.wait_for_log("[startup] memory_ready")) << next.log();
  next.signal(SIGTERM);
  ASSERT_EQ(next.wait_exit(), 0) << next.log();
  memory.expect_closed_and_sound(true);
  memory.expect_whole_snapshots();
}

}  // namespace
