#include "ombrix_platform/keychain/file_keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ombrix_base/testing/temp_dir.h"
#include "ombrix_platform/keychain/test_contract.h"

namespace ombrix_platform::keychain {
namespace {

using ombrix_base::testing::TempDir;

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class FileKeychainTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return dir_ / "keychain"; }
  std::filesystem::path file() const { return folder() / "secrets.json"; }

  TempDir dir_;
  FileKeychain keychain_{folder()};
};

TEST_F(FileKeychainTest, KeepsItemsPerServiceAndAccountInAPrivateFileOfAPrivateFolder) {
  EXPECT_EQ(keychain_.read("svc", "key", Prompt::kAllowed).error(), kItemNotFound);
  EXPECT_FALSE(std::filesystem::exists(folder())) << "a read creates nothing";

  FileKeychain other(folder());
  expect_keychain_contract(keychain_, other, [&] {
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(mode_of(folder() / "secrets.lock"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(folder() / "secrets.json.tmp"));
  });
}

TEST_F(FileKeychainTest, ADamagedFileIsAnErrorForEveryOperationAndIsNeverOverwritten) {
  const std::string damaged[] = {
      "",
      "{not json",
      R"({"format":2,"items":[]})",
      R"({"format":1})",
      R"({"format":1,"items":[{"service":"svc","account":"key"}]})",
      R"({"format":1,"items":[{"service":"svc","account":"key","secret":"abc"}]})",
      R"({"format":1,"items":[{"service":"svc","account":"key","secret":"zz"}]})",
      R"({"format":1,"items":[{"service":"svc","account":"key","secret":"00"},)"
      R"({"service":"svc","account":"key","secret":"01"}]})",
  };
  ASSERT_EQ(keychain_.add("svc", "key", Secret("value")), kSuccess);
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    write_file(file(), text);
    EXPECT_EQ(keychain_.read("svc", "key", Prompt::kAllowed).error(), kDecode);
    EXPECT_EQ(keychain_.read("svc", "other", Prompt::kAllowed).error(), kDecode) << "never 'not found'";
    EXPECT_EQ(keychain_.add("svc", "other", Secret("v")), kDecode);
    EXPECT_EQ(keychain_.update("svc", "key", Secret("v")), kDecode);
    EXPECT_EQ(keychain_.remove("svc", "key"), kDecode);
    EXPECT_EQ(contents(file()), text);
  }
}

TEST_F(FileKeychainTest, TightensLooseModesAndRefusesALinkInPlaceOfTheFile) {
  ASSERT_EQ(keychain_.add("svc", "key", Secret("value")), kSuccess);
  ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  EXPECT_EQ(keychain_.read("svc", "key", Prompt::kAllowed)->view(), "value");
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);

  const std::filesystem::path elsewhere = dir_ / "elsewhere.json";
  std::filesystem::rename(file(), elsewhere);
  std::filesystem::create_symlink(elsewhere, file());
  EXPECT_EQ(keychain_.read("svc", "key", Prompt::kAllowed).error(), kIoError);
  EXPECT_EQ(keychain_.add("svc", "other", Secret("v")), kIoError);
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
}

TEST_F(FileKeychainTest, ConcurrentWritersInSeparateProcessesLoseNoItem) {
  constexpr int kWriters = 3;
  constexpr int kItemsEach = 40;
  ASSERT_EQ(keychain_.add("svc", "seed", Secret("seed")), kSuccess);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileKeychain own(folder());
      for (int i = 0; i < kItemsEach; ++i) {
        const std::string account = "w" + std::to_string(writer) + "-" + std::to_string(i);
        if (own.add("svc", account, Secret(account)) != kSuccess) ::_exit(1);
        if (i % 4 == 0 && own.update("svc", "seed", Secret(account)) != kSuccess) ::_exit(2);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kItemsEach; ++i) {
      const std::string account = "w" + std::to_string(writer) + "-" + std::to_string(i);
      auto secret = keychain_.read("svc", account, Prompt::kAllowed);
      ASSERT_TRUE(secret.has_value()) << account;
      EXPECT_EQ(secret->view(), account);
    }
  }
  EXPECT_TRUE(keychain_.read("svc", "seed", Prompt::kAllowed).has_value());
}

TEST_F(FileKeychainTest, AFolderOfAnotherKindIsRefused) {
  write_file(folder(), "not a folder");
  EXPECT_EQ(keychain_.add("svc", "key", Secret("value")), kIoError);
  EXPECT_EQ(contents(folder()), "not a folder");
}

}  // namespace
}  // namespace ombrix_platform::keychain
