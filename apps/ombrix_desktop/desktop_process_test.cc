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

#include "ombrix_memory/testing/temp_dir.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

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
  ASSERT_TRUE(desktop.wait_for_log("[startup] not built yet")) << desktop.log();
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

}  // namespace
