#include "ombrix_platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <optional>

#include "ombrix_base/testing/temp_dir.h"

namespace ombrix_platform::single_instance {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The second launches the first instance was handed.
class Received {
 public:
  SecondLaunchHandler handler() {
    return [this](Launch launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
    };
  }
  std::vector<Launch> launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Launch> launches_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return dir_ / "app"; }

  std::unique_ptr<Primary> become_primary(Received& received, uid_t owner = ::geteuid()) {
    auto acquired = acquire(folder(), Launch{{"first"}, "/"}, received.handler(), owner);
    EXPECT_TRUE(acquired.has_value()) << acquired.error();
    if (!acquired || !std::holds_alternative<std::unique_ptr<Primary>>(*acquired)) return nullptr;
    return std::move(std::get<std::unique_ptr<Primary>>(*acquired));
  }

  ombrix_base::testing::TempDir dir_;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsArgumentsToTheFirstAndIsToldToExit) {
  Received first;
  auto primary = become_primary(first);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(folder() / "instance.lock"), 0600u);
  EXPECT_EQ(mode_of(folder() / "instance.sock") & 0777, 0600u);

  Received unused;
  const Launch second{{"--flag", "two words", "caf\u00e9", ""}, "/home/someone"};
  auto acquired = acquire(folder(), second, unused.handler());
  ASSERT_TRUE(acquired.has_value()) << acquired.error();
  EXPECT_TRUE(std::holds_alternative<Forwarded>(*acquired));
  EXPECT_EQ(first.launches(), std::vector<Launch>{second}) << "handed over before the second launch is told to exit";
  EXPECT_TRUE(unused.launches().empty());
}

TEST_F(SingleInstanceTest, WhenTheFirstEndsTheNextLaunchIsTheFirstAgainEvenOverAStaleSocket) {
  Received first;
  become_primary(first).reset();
  EXPECT_FALSE(std::filesystem::exists(folder() / "instance.sock"));

  // An instance that died without cleaning up leaves its socket; the lock went with the process.
  auto primary = become_primary(first);
  ASSERT_NE(primary, nullptr);
  primary.reset();
  std::ofstream(folder() / "instance.sock") << "stale";
  Received next;
  EXPECT_NE(become_primary(next), nullptr);
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefusedBeforeItsWordsAreUsed) {
  // This process stands for a user the first instance does not trust: its real
  // credentials, read from the socket, are compared with another uid.
  Received first;
  auto primary = become_primary(first, ::geteuid() + 1);
  ASSERT_NE(primary, nullptr);

  ::testing::internal::CaptureStderr();
  auto acquired = acquire(folder(), Launch{{"--evil"}, "/"}, Received().handler());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(acquired.has_value());
  EXPECT_TRUE(first.launches().empty());
  EXPECT_NE(log.find("[single-instance] refused a second launch from uid " + std::to_string(::geteuid())),
            std::string::npos)
      << log;

  EXPECT_TRUE(peer_allowed(ucred{.pid = 1, .uid = 1000, .gid = 1000}, 1000));
  EXPECT_FALSE(peer_allowed(ucred{.pid = 1, .uid = 0, .gid = 0}, 1000));
  EXPECT_FALSE(peer_allowed(ucred{.pid = 1, .uid = 1001, .gid = 1000}, 1000));
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeMadePrivateIsAnError) {
  std::ofstream(folder()) << "a file";
  EXPECT_FALSE(acquire(folder(), Launch{}, Received().handler()).has_value());
}

}  // namespace
}  // namespace ombrix_platform::single_instance
