#include "ombrix_core/memory_startup/startup_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ombrix_core/memory_startup/test_memory_startup.h"
#include "ombrix_core/startup_health.h"
#include "ombrix_memory/plaintext_upgrade.h"
#include "ombrix_memory/testing/plain_db.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_core::memory_startup {
namespace {

namespace fs = std::filesystem;
using Failure = DatabaseStartupFailure;

// The main thread's loop, as far as the hand-over needs it.
class MainLoop {
 public:
  PostToMain poster() {
    return [this](std::function<void()> task) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ready_.notify_one();
      return {};
    };
  }
  // Runs the one task the start-up posts.
  void run_one() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !tasks_.empty(); });
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

using StartupThreadTest = testing::MemoryStartupTest;

TEST_F(StartupThreadTest, OpensOnAThreadOfItsOwnWithATwoMebibyteStackAndHandsTheMemoryOver) {
  MainLoop loop;
  size_t stack = 0;
  pthread_t startup_thread{};
  StartupContext startup = context();
  startup.app_data_dir = [&] {
    startup_thread = pthread_self();
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return std::expected<fs::path, std::string>(data_dir());
  };
  std::optional<MemoryStartupOutcome> handed;
  pthread_t completed_on{};
  ASSERT_TRUE(spawn_memory_startup(startup, loop.poster(), [&](MemoryStartupOutcome outcome) {
    completed_on = pthread_self();
    handed = std::move(outcome);
  }));
  loop.run_one();
  ASSERT_TRUE(handed && *handed);
  EXPECT_EQ(stack, kStartupThreadStack);
  EXPECT_FALSE(pthread_equal(startup_thread, pthread_self()));
  EXPECT_TRUE(pthread_equal(completed_on, pthread_self()));
  EXPECT_EQ(startup_health::record().stage, "opening");
}

TEST_F(StartupThreadTest, AnExceptionDuringTheStartUpIsOpenFailed) {
  MainLoop loop;
  StartupContext startup = context();
  startup.app_data_dir = []() -> std::expected<fs::path, std::string> { throw std::runtime_error("boom"); };
  std::optional<MemoryStartupOutcome> handed;
  ASSERT_TRUE(spawn_memory_startup(startup, loop.poster(), [&](MemoryStartupOutcome outcome) { handed = outcome; }));
  loop.run_one();
  ASSERT_TRUE(handed && !*handed);
  EXPECT_EQ(handed->error(), Failure::OpenFailed);
}

TEST_F(StartupThreadTest, AHandOverThatCannotBePostedIsRecordedAsOpenFailed) {
  bool completed = false;
  ::testing::internal::CaptureStderr();
  run_memory_startup(
      context(), [](std::function<void()>) -> std::expected<void, std::string> { return std::unexpected("loop gone"); },
      [&](MemoryStartupOutcome) { completed = true; });
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(completed);
  EXPECT_EQ(startup_health::record().memory_db_error, "open_failed");
  EXPECT_NE(log.find("[startup] could not install memory services: loop gone"), std::string::npos);
}

constexpr const char* kCrashFolder = "OMBRIX_TEST_SWAP_CRASH_FOLDER";
constexpr const char* kCrashPoint = "OMBRIX_TEST_SWAP_CRASH_POINT";
constexpr const char* kCrashReadyFd = "OMBRIX_TEST_SWAP_CRASH_READY_FD";
const std::string kHex(64, 'a');

// The start-up that dies part way through an encryption, run before main when
// this program is started as that process, so it is never listed as a test:
// it starts the memory in the folder and, at the named point, says so and
// waits to be killed.
[[maybe_unused]] const bool kRanAsCrashingStartup = [] {
  const char* folder = std::getenv(kCrashFolder);
  if (folder == nullptr) return false;
  const std::string point = std::getenv(kCrashPoint);
  const int ready = std::atoi(std::getenv(kCrashReadyFd));
  testing::ScriptedKeychain keychain;
  keychain.items["memory-db-key"] = kHex;
  backup::DesktopBackups backups([&](LiveStore store) { return db_key_for_state(keychain.store(), store); });
  ombrix_base::sync_point::Scope scope;
  scope.on(point, [&] {
    if (write(ready, "x", 1) != 1) _exit(2);
    for (;;) pause();
  });
  (void)memory_db({.app_data_dir = [&] { return std::expected<fs::path, std::string>(fs::path(folder)); },
                   .show_onboarding = false,
                   .keychain = keychain.store(),
                   .backups = &backups,
                   .dream_outcome_path = std::nullopt,
                   .clock = [] { return int64_t{1}; }});
  _exit(5);  // the point was never reached
}();

TEST_F(StartupThreadTest, AnEncryptionKilledAtAnyStepIsFinishedByTheNextStart) {
  if (!ombrix_base::sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  struct Step {
    const char* point;
    bool live_left;  // whether the killed start left a "memory.db"
    bool set_aside_left;
  };
  for (const Step& step : {Step{"memory_startup.swap:encrypted", true, false},
                           Step{"memory_startup.swap:set_aside", false, true},
                           Step{"memory_startup.swap:in_place", true, true}}) {
    const char* point = step.point;
    SCOPED_TRACE(point);
    ombrix_memory::testing::TempDir app;
    {
      auto plain = ombrix_memory::testing::open_plain(app / "memory.db");
      ombrix_memory::testing::run_batch(plain, "CREATE TABLE kept (x TEXT); INSERT INTO kept VALUES ('mine');");
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      setenv(kCrashFolder, app.path().c_str(), 1);
      setenv(kCrashPoint, point, 1);
      setenv(kCrashReadyFd, std::to_string(ready[1]).c_str(), 1);
      execl("/proc/self/exe", "ombrix_core_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    char byte = 0;
    const bool reached = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(reached) << "the start-up ended with " << status << " before the point";
    EXPECT_EQ(fs::exists(app / "memory.db"), step.live_left);
    EXPECT_EQ(fs::exists(app / "memory.db.plaintext-backup"), step.set_aside_left);

    keychain_.items["memory-db-key"] = kHex;
    StartupContext startup = context();
    startup.app_data_dir = [&] { return std::expected<fs::path, std::string>(app.path()); };
    auto outcome = memory_db(startup);
    ASSERT_TRUE(outcome) << failure_text(outcome.error());
    auto kept = outcome->db.with_conn("test.kept", [](ombrix_memory::sqlite::Connection& connection) {
      return connection.query_row("SELECT x FROM kept", [](const auto& row) { return row.column_text(0); });
    });
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "mine");
    EXPECT_FALSE(ombrix_memory::is_plaintext_db(app / "memory.db"));
    EXPECT_FALSE(fs::exists(app / "memory.db.encrypting"));
    EXPECT_FALSE(fs::exists(app / "memory.db.plaintext-backup"));
  }
}

}  // namespace
}  // namespace ombrix_core::memory_startup
